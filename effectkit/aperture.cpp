/*
 * Sizes and rasterises the aperture mask. apertureKernelSize turns an extent and an angle into odd
 * image dimensions. drawAperture builds the aperture as a closed path of straight edge runs and
 * cubic corners around the origin. It then maps the path with a rotation, a scale and a
 * translation to the mask's centre, and fills it white into the mask's own pixels.
 */
#include "effectkit/aperture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fx/zPath.h"
#include "fx/zRenderer.h"
#include "fx/zStencil.h"
#include "fx/zTransform.h"

namespace fx {

void apertureKernelSize(float extent, float angle, const Plugin::RenderInfo& request, int* width,
                        int* height) {
    // The negated test also catches NaN, which compares false.
    if (!(extent > 0.0f)) extent = 0.0f;
    extent = std::min(extent, kMaxApertureExtent);
    if (!std::isfinite(angle)) angle = 0.0f;
    const float c = float(int(std::ceil(extent)));
    const float a = angle * 3.1415927f / 180.0f;
    // Example: extent 10 and angle 0 give c = 10 and w = h = 10; with intParam1 0, w becomes 20
    // and then 21, and h becomes 11.
    int w = int(std::fabs(c * std::sin(a)) + std::fabs(c * std::cos(a)));
    int h = w;
    if (request.intParam1 == 0) w *= 2;
    if (w % 2 == 0) ++w;
    if (h % 2 == 0) ++h;
    if (width) *width = w;
    if (height) *height = h;
}

void drawAperture(PixelBuffer& mask, const ApertureShape& shape) {
    if (mask.channels != 1 || !mask.data || mask.width < 1 || mask.height < 1) return;
    // Clamping keeps n within the 15-entry vertex and midpoint arrays.
    const int n = std::clamp(shape.facets, 3, 15);
    const float c = std::clamp(shape.curvature, 0.0f, 1.0f);
    const float radius = std::max(shape.extent, 0.0f) * 0.5f;

    float vx[15], vy[15], mx[15], my[15];
    for (int i = 0; i < n; ++i) {
        // The vertices lie on a circle of radius extent / 2, the first on the positive x axis; mx
        // and my are the midpoints of edge i, which runs from vertex i to vertex i + 1.
        const float t = 6.2831855f * float(i) / float(n);
        vx[i] = radius * std::cos(t);
        vy[i] = radius * std::sin(t);
    }
    for (int i = 0; i < n; ++i) {
        mx[i] = (vx[i] + vx[(i + 1) % n]) * 0.5f;
        my[i] = (vy[i] + vy[(i + 1) % n]) * 0.5f;
    }
    // Each corner between two edge midpoints: straight in from the first midpoint to where the
    // rounding starts, then a cubic curve round the corner to the point as far on the next edge.
    ZPath path;
    for (int t = 0; t < n; ++t) {
        const int next = (t + 1) % n;
        const float cx = vx[next], cy = vy[next];
        // Corner next lies between midpoint t and midpoint next. p1 is (1 - c) of the way from
        // midpoint t to the corner, and p2 is c of the way from the corner to the next midpoint.
        // With c = 0 both are the corner itself; with c = 1 they are the two midpoints. q1 and q2
        // are control points halfway from p1 and p2 to the corner.
        const float p1x = mx[t] + (1.0f - c) * (cx - mx[t]);
        const float p1y = my[t] + (1.0f - c) * (cy - my[t]);
        const float q1x = p1x + (cx - p1x) / 2.0f, q1y = p1y + (cy - p1y) / 2.0f;
        const float p2x = cx + c * (mx[next] - cx), p2y = cy + c * (my[next] - cy);
        const float q2x = cx + (p2x - cx) / 2.0f, q2y = cy + (p2y - cy) / 2.0f;
        if (t == 0)
            path.moveTo(p1x, p1y);
        else
            path.lineTo(p1x, p1y);
        // With c = 0 no curve is added, since p2 is the corner that the line has already reached.
        if (c != 0.0f) path.cubicTo(q1x, q1y, q2x, q2y, p2x, p2y);
    }
    path.close();
    path.finish();

    ZTransform transform;
    transform.setRotation(shape.angle * 3.1415927f / 180.0f);
    transform.setScale(shape.scaleX, shape.scaleY);
    transform.setTranslation(float(mask.width) * 0.5f, float(mask.height) * 0.5f);

    ZRaster raster;
    // Rendering goes through origin and stride straight into the mask; maskTarget and the white
    // stencil make the covered pixels nonzero.
    raster.data = mask.origin;
    raster.width = mask.width;
    raster.height = mask.height;
    raster.rowBytes = int32_t(mask.stride);
    raster.channels = 1;
    raster.bytesPerChannel = mask.bytesPerChannel;
    ZRenderer renderer;
    renderer.setTarget(raster);
    renderer.maskTarget = true;
    ZColorStencil white(255, 255, 255, 255);
    renderer.render(path, &transform, &white);
}

}  // namespace fx
