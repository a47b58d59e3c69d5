/*
 * Reference versions of the box, Gaussian and depth-varying blurs, which work one row or column of
 * the rectangle at a time. blur and depthBlur clip the rectangle to the buffer, then run a
 * horizontal pass and after it a vertical one. Each pass reads a line per channel into doubles,
 * filters it and writes it back in the buffer's own format. pass splits the lines into bands the
 * way the filter does and asks the shared Stopper only on lines of the last band. A stop in the
 * horizontal pass skips the vertical one.
 */
#include "tests/fx/blurReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "fx/gaussKernel.h"

namespace vref {

namespace {

// The format is chosen by bytesPerChannel: 1 is an unsigned byte, 2 is uint16_t, and any other
// value is a 4-byte float. memcpy reads the wider samples without relying on pointer alignment.
double readSample(const fx::PixelBuffer& b, int x, int y, int c) {
    const uint8_t* p = b.pixelAddress(x, y) + c * b.bytesPerChannel;
    if (b.bytesPerChannel == 1) return *p;
    if (b.bytesPerChannel == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Integer formats truncate toward zero through uint64_t and then keep only the low 8 or 16 bits.
void writeSample(fx::PixelBuffer& b, int x, int y, int c, double v) {
    uint8_t* p = b.pixelAddress(x, y) + c * b.bytesPerChannel;
    if (b.bytesPerChannel == 1) {
        *p = uint8_t(uint64_t(v));
    } else if (b.bytesPerChannel == 2) {
        const uint16_t s = uint16_t(uint64_t(v));
        std::memcpy(p, &s, 2);
    } else {
        const float f = float(v);
        std::memcpy(p, &f, 4);
    }
}

using Line = std::vector<double>;

// Box filter with fractional half-width x. Taps nearer than a get weight U, and the two taps at
// distance a get the fractional weight w. For bytes 1 and x = 2.5: a = 3 and w = 128, so E = 256·5
// + 256 = 1536. For x = 2: f = 0, and a is raised to 3 with w = 0, so E = 1280 and five taps
// count.
void boxLine(Line& line, float x, int bytes) {
    const int L = int(line.size());
    const double cx = std::ceil(double(x));
    int a = cx > double(L / 2 - 1) ? L / 2 - 1 : int(cx);
    const float f = (x == std::floor(x)) ? 0.0f : 1.0f - (std::ceil(x) - x);
    if (double(a) == std::floor(double(x))) a += 1;
    // When the half-width comes out below one tap, the line is left as it is.
    if (a < 1) return;
    const uint64_t U = bytes == 1 ? 256 : 65536;
    const uint64_t w = uint64_t(f * float(U));
    const uint64_t E = U * uint64_t(2 * a - 1) + 2 * w;
    // Each window reads the unfiltered copy, so outputs already written never feed later pixels.
    const Line in = line;
    for (int i = 0; i < L; ++i) {
        uint64_t S = 0, D = 0;
        for (int j = std::max(0, i - a); j <= std::min(L - 1, i + a); ++j) {
            const uint64_t weight = std::abs(j - i) < a ? U : w;
            S += weight * uint64_t(in[size_t(j)]);
            D += weight;
        }
        uint64_t out;
        // Near the ends the window is clipped, so the code divides by the real weight sum D. Inner
        // pixels multiply by a fixed-point reciprocal of E instead, adding (one − R·E)·max before
        // the shift.
        if (i <= a || i >= L - a) {
            out = S / D;
        } else if (bytes == 1 && E * 255 <= (1u << 23)) {
            const uint32_t R = (1u << 23) / uint32_t(E);
            out = (uint32_t(S) * R + ((1u << 23) - R * uint32_t(E)) * 255u) >> 23;
        } else {
            const uint64_t one = uint64_t(1) << 47;
            const uint64_t R = one / E;
            out = (S * R + (one - R * E) * (bytes == 1 ? 255 : 65535)) >> 47;
        }
        line[size_t(i)] = double(out);
    }
}

// Taps past either end take the end pixel. Floats are summed and divided in float, and integer
// sums are divided by k.sum with truncation. With h = 0 the line is unchanged.
void gaussLine(Line& line, const fx::GaussKernel& k, int bytes) {
    const int L = int(line.size());
    const int h = k.half();
    if (h == 0) return;
    const Line in = line;
    for (int i = 0; i < L; ++i) {
        if (bytes == 4) {
            float s = 0.0f;
            for (int t = 0; t <= 2 * h; ++t)
                s += float(k.weights[size_t(t)]) *
                     float(in[size_t(std::clamp(i - h + t, 0, L - 1))]);
            line[size_t(i)] = s / float(k.sum);
        } else {
            uint32_t s = 0;
            for (int t = 0; t <= 2 * h; ++t)
                s += uint32_t(k.weights[size_t(t)]) *
                     uint32_t(in[size_t(std::clamp(i - h + t, 0, L - 1))]);
            line[size_t(i)] = s / uint32_t(k.sum);
        }
    }
}

// One line of pixels (C channels each) with its depth values.
void depthLine(std::vector<Line>& channels, const Line& depth, float R, int bytes) {
    const int L = int(depth.size());
    const std::vector<Line> in = channels;
    // Depth picks a kernel per pixel. For floats, NaN and negatives give fraction 0 because v > 0
    // is false, and 16-bit depth above 32768 counts as full. Example: R = 30 with 8-bit depth 1
    // gives b ≈ 0.118, and k is raised to 1 for three taps.
    for (int i = 0; i < L; ++i) {
        double v = depth[size_t(i)];
        double fraction;
        if (bytes == 1)
            fraction = float(v) / 255.0f;
        else if (bytes == 2)
            fraction = float(std::min(v, 32768.0)) / 32768.0f;
        else
            fraction = v > 0 ? std::min(float(v), 1.0f) : 0.0f;
        // At zero depth the pixel keeps its value.
        if (fraction == 0) continue;
        const float b = R * float(fraction);
        const int k = std::max(1, int(b * 0.5f));
        const fx::GaussKernel kernel = fx::GaussKernel::make(k, float(2 * k));
        for (size_t c = 0; c < channels.size(); ++c) {
            if (bytes == 4) {
                float s = 0.0f;
                for (int t = 0; t <= 2 * k; ++t)
                    s += float(kernel.weights[size_t(t)]) *
                         float(in[c][size_t(std::clamp(i - k + t, 0, L - 1))]);
                channels[c][size_t(i)] = s / float(kernel.sum);
            } else {
                uint64_t s = 0;
                for (int t = 0; t <= 2 * k; ++t)
                    s += uint64_t(kernel.weights[size_t(t)]) *
                         uint64_t(in[c][size_t(std::clamp(i - k + t, 0, L - 1))]);
                // 8-bit sums are cut to 32 bits before the division.
                if (bytes == 1) s = uint32_t(s);
                channels[c][size_t(i)] = double(s / uint64_t(kernel.sum));
            }
        }
    }
}

// The progress the caller sees: stopping after the n-th call.
struct Stopper {
    int stopAfter;
    int calls = 0;
    // With a negative stopAfter, ask never counts and never stops. Otherwise it returns true on
    // the stopAfter-th call and on every call after it.
    bool ask() { return stopAfter >= 0 && ++calls >= stopAfter; }
};

// A pass: the band split of the filter, each line of the rectangle through `filterLine`
// (index within the line's band-relative numbering handled by the caller). Lines of the last
// band stop after the call that asked to stop.
bool pass(const fx::Rect& rect, bool vertical, int limit, int threads, Stopper& stopper,
          const std::function<void(int)>& filterLine, const std::function<int(int, int)>& number) {
    // Example: 130 rows with limit 120 and 4 threads give m = 4, s = 32 and lastStart = 96. Rows
    // 0–95 finish without asking, and only rows 96–129 may stop. The last band also takes the
    // remainder of the division.
    const int extent = vertical ? rect.width() : rect.height();
    const int m = extent > limit ? threads : 1;
    const int s = extent / m;
    const int lastStart = (m - 1) * s;
    for (int i = 0; i < lastStart; ++i) filterLine(i);
    for (int i = lastStart; i < extent; ++i) {
        filterLine(i);
        // A line whose number is a multiple of 25 never asks. A stop returns only after the line
        // it follows has been written.
        if (number(i, lastStart) % 25 != 0 && stopper.ask()) return true;
    }
    return false;
}

int channelsOf(const fx::PixelBuffer& b) {
    // Any buffer with more than one channel is handled as four channels.
    return b.channels == 1 ? 1 : 4;
}

// Reads and writes a row or column of the rectangle per channel.
Line readLine(const fx::PixelBuffer& b, const fx::Rect& r, bool vertical, int i, int c) {
    Line line;
    if (vertical)
        for (int y = r.top; y < r.bottom; ++y) line.push_back(readSample(b, r.left + i, y, c));
    else
        for (int x = r.left; x < r.right; ++x) line.push_back(readSample(b, x, r.top + i, c));
    return line;
}

void writeLine(fx::PixelBuffer& b, const fx::Rect& r, bool vertical, int i, int c,
               const Line& line) {
    for (size_t j = 0; j < line.size(); ++j) {
        if (vertical)
            writeSample(b, r.left + i, r.top + int(j), c, line[j]);
        else
            writeSample(b, r.left + int(j), r.top + i, c, line[j]);
    }
}

}  // namespace

bool blur(fx::PixelBuffer& b, const fx::Rect& rectArg, const BlurSettings& s, int threads,
          int stopAfter) {
    fx::Rect rect = rectArg;
    // A rectangle outside the buffer, or empty once clipped, leaves the buffer unchanged and
    // returns false.
    if (!rect.intersect(b.bounds) || rect.isEmpty()) return false;
    const int C = channelsOf(b), bytes = b.bytesPerChannel;
    Stopper stopper{stopAfter};
    bool stopped = false;
    for (int axis = 0; axis < 2 && !stopped; ++axis) {
        const bool vertical = axis == 1;
        const float stored = vertical ? s.radiusY : s.radiusX;
        std::function<void(Line&)> filter;
        fx::GaussKernel kernel;
        std::function<int(int, int)> number;
        if (!s.gaussian) {
            const float half = stored * 0.5f;
            // The negated test also skips the axis when the half-width is NaN.
            if (!(half > 0)) continue;
            const int passes = s.iterations + 1;
            filter = [=](Line& line) {
                for (int p = 0; p < passes; ++p) boxLine(line, half, bytes);
            };
            // Box lines are numbered by their row or column in the buffer.
            const int origin = vertical ? rect.left : rect.top;
            number = [origin](int i, int) { return origin + i; };
        } else {
            // The Gaussian radius is capped at the line's length. Example: r = 20 gives make(10,
            // 20).
            const float r = std::min(stored, float(vertical ? rect.height() : rect.width()));
            if (!(r > 0)) continue;
            kernel = fx::GaussKernel::make(int(r * 0.5f), r);
            // The kernel is captured by reference. It stays alive because pass finishes within
            // this loop iteration.
            filter = [&kernel, bytes](Line& line) { gaussLine(line, kernel, bytes); };
            number = [](int i, int bandStart) { return i - bandStart; };
        }
        stopped = pass(
            rect, vertical, 120, threads, stopper,
            [&](int i) {
                for (int c = 0; c < C; ++c) {
                    Line line = readLine(b, rect, vertical, i, c);
                    filter(line);
                    writeLine(b, rect, vertical, i, c, line);
                }
            },
            number);
    }
    // True only when the Stopper ended a pass.
    return stopped;
}

bool depthBlur(fx::PixelBuffer& b, const fx::Rect& rectArg, const fx::PixelBuffer& depth,
               float radiusX, float radiusY, int threads, int stopAfter) {
    fx::Rect rect = rectArg;
    if (!rect.intersect(b.bounds) || rect.isEmpty()) return false;
    const int C = channelsOf(b), bytes = b.bytesPerChannel;
    Stopper stopper{stopAfter};
    bool stopped = false;
    for (int axis = 0; axis < 2 && !stopped; ++axis) {
        const bool vertical = axis == 1;
        const float r =
            std::min(vertical ? radiusY : radiusX, float(vertical ? rect.height() : rect.width()));
        // An axis whose capped radius is zero or NaN is skipped, so the other axis can still run
        // alone.
        if (!(r > 0)) continue;
        const int origin = vertical ? rect.left : rect.top;
        stopped = pass(
            rect, vertical, 99, threads, stopper,
            [&](int i) {
                std::vector<Line> channels;
                for (int c = 0; c < C; ++c) channels.push_back(readLine(b, rect, vertical, i, c));
                // Depth is read at the same coordinates as the picture, so it must cover the
                // clipped rectangle. Only its channel 0 is used.
                depthLine(channels, readLine(depth, rect, vertical, i, 0), r, bytes);
                for (int c = 0; c < C; ++c) writeLine(b, rect, vertical, i, c, channels[size_t(c)]);
            },
            [vertical, origin](int i, int bandStart) {
                // Rows count from the band's top, columns by their number in the buffer.
                return vertical ? origin + i : i - bandStart;
            });
    }
    // As in blur, the result reports whether a stop cut the passes short.
    return stopped;
}

}  // namespace vref
