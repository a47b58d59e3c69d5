#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fx {

// One integer Gaussian kernel of 2k + 1 taps on the 65535 scale.
struct GaussKernel {
    std::vector<int32_t> weights;
    int32_t sum = 0;
    float parameter = 0.0f;

    int half() const { return int(weights.size() / 2); }

    // The kernel of table index k for a pass radius r. The taps are placed from the parameter
    // p = k + ceil(r / 2) - r / 2 inwards, so a radius that is not a multiple of two gives a
    // kernel whose taps sit off the Gaussian's integer positions; stored looks depend on that.
    static GaussKernel make(int k, float r);
    // The parameter p of that kernel: kernels of equal parameter are equal.
    static float parameterFor(int k, float r);
};

using GaussKernelPtr = std::shared_ptr<const GaussKernel>;

}  // namespace fx
