#include "fx/gaussKernel.h"

#include <cmath>
#include <limits>

namespace fx {

namespace {
int32_t roundedWeight(double v) {
    // Kernels of one tap can ask for enormous weights (p close to 0); they are never used for
    // arithmetic (a one-tap pass leaves the pixels as they are) but must not overflow here.
    if (!(v < double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}
}  // namespace

float GaussKernel::parameterFor(int k, float r) {
    const float half = r * 0.5f;
    return float(k) + std::ceil(half) - half;
}

GaussKernel GaussKernel::make(int k, float r) {
    GaussKernel kernel;
    const float p = parameterFor(k, r);
    const int h = int(std::floor(p));
    const float pi = float(M_PI);
    const float sigma = p / pi;
    const float a = 1.0f / (sigma * std::sqrt(2.0f * pi));
    const float b = 2.0f * sigma * sigma;
    auto weight = [&](float d) {
        const float e = std::exp(-(d * d) / b);
        return roundedWeight(65535.0 * double(a) * double(e) + 0.5);
    };
    kernel.parameter = p;
    kernel.weights.assign(size_t(2 * h + 1), 0);
    for (int i = 0; i < h; ++i) {
        const int32_t w = weight(p - float(i));
        kernel.weights[size_t(i)] = w;
        kernel.weights[size_t(2 * h - i)] = w;
    }
    kernel.weights[size_t(h)] = weight(p - float(h));
    int64_t sum = 0;
    for (int32_t w : kernel.weights) sum += w;
    kernel.sum = sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : int32_t(sum);
    return kernel;
}

}  // namespace fx
