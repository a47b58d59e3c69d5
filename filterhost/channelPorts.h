#pragma once

#include <cstdint>

#include "pluginapi/pluginapi.h"

namespace filterhost {

// One channel's samples as the host keeps them: rows of width samples on the scale of depth.
struct PlaneView {
    uint16_t* samples;
    int32_t width;
    int32_t height;
    int32_t depth;
};

// The pixel moves behind the channel-ports suite. Each checks its arguments and answers
// PA_ERR_BAD_PARAMETER for a rectangle outside the channel or a memory description it cannot
// serve; an empty rectangle moves nothing.

// rect of the plane into memory of the plane's depth.
PAError readPlane(const PlaneView& plane, const PARect& rect, const PAPixelMemory& memory);

// source of the plane onto destination of memory: each destination pixel is the rounded mean of
// the source pixels it covers (the nearest one when enlarging), rescaled to memory's depth.
PAError readPlaneScaled(const PlaneView& plane, const PARect& source, const PARect& destination,
                        const PAPixelMemory& memory);

// memory (of the plane's depth) into rect of the plane. Samples above full scale are stored at
// full scale and counted in *overFullScale.
PAError writePlane(const PlaneView& plane, const PARect& rect, const PAPixelMemory& memory,
                   int64_t* overFullScale);

}  // namespace filterhost
