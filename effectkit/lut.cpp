/*
 * Fills 256- or 32769-entry tables either from a tone curve, truncating, or from toneValue's
 * brightness/contrast/gamma function, rounding. It also scales table entries and maps one-channel
 * images through a table. Lut8 and Lut16 share each filler through templates keyed on the table's
 * kSize and kFull. Neutral input short-cuts to the identity, where entry i holds i.
 */
#include "effectkit/lut.h"

#include "effectkit/clipRect.h"
#include "fx/numeric.h"
#include "fx/rowBands.h"

namespace {

template <class Table>
void fillIdentity(Table& t) {
    // Entry i holds i; for Lut16 the last entry is 32768, which still fits in 16 bits.
    for (int i = 0; i < Table::kSize; ++i) t.entries[i] = decltype(+t.entries[0])(i);
}

// Curve tables truncate.
template <class Table>
void fillFromCurve(Table& t, const ToneCurve& curve) {
    if (curve.isIdentity()) return fillIdentity(t);
    ToneCurve c = curve;  // evaluation may solve the spline; the caller's curve stays const
    // Truncation means a curve value of 0.5 at 8 bits gives 127.5, stored as 127.
    for (int i = 0; i < Table::kSize; ++i)
        t.entries[i] = decltype(+t.entries[0])(
            fx::truncToInt(Table::kFull * c.evaluate(double(i) / Table::kFull)));
}

// Tone tables round.
template <class Table>
void fillFromTone(Table& t, double brightness, double contrast, double gamma) {
    // All three zero means no change, so the table is the identity and toneValue is never called.
    if (brightness == 0.0 && contrast == 0.0 && gamma == 0.0) return fillIdentity(t);
    for (int i = 0; i < Table::kSize; ++i) {
        const double v = toneValue(double(i) / Table::kFull, brightness, contrast, gamma);
        // Adding 0.5 before truncating rounds: a value of 0.5 at 8 bits gives 128, where the curve
        // table would give 127.
        t.entries[i] = decltype(+t.entries[0])(fx::truncToInt(Table::kFull * v + 0.5));
    }
}

template <class T>
void scaleTable(T* table, int size, int full, double factor) {
    if (factor == 1.0) return;
    for (int i = 0; i < size; ++i) {
        // Example at 8 bits: entry 200 with factor 1.5 becomes 300 and is clamped to 255; a
        // negative factor clamps every entry to 0.
        const int v = fx::truncToInt(table[i] * factor);
        table[i] = T(v < 0 ? 0 : (v > full ? full : v));
    }
}

template <class T, class Table>
void applyInPlace(const Table& table, fx::PixelBuffer& image, const fx::Rect& rect) {
    // Only one-channel images whose sample size matches T are changed; any other image is returned
    // untouched.
    if (image.bytesPerChannel != int(sizeof(T)) || image.channels != 1) return;
    const fx::Rect r = clipRect(rect, image.bounds);
    fx::forEachRowBand(r, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            T* row = reinterpret_cast<T*>(image.scanLine(y));
            for (int x = r.left; x < r.right; ++x) {
                const int s = row[x];
                // A sample above kFull, possible in 16-bit storage up to 65535, reads entry kFull,
                // so the index never leaves the table.
                row[x] = table.entries[s < Table::kFull ? s : Table::kFull];
            }
        }
    });
}

}  // namespace

Lut8::Lut8() {
    fillIdentity(*this);
}
Lut8::Lut8(const ToneCurve* curve) {
    if (curve)
        fillFromCurve(*this, *curve);
    else
        fillIdentity(*this);
}
void Lut8::fromCurve(const ToneCurve& curve) {
    fillFromCurve(*this, curve);
}
void Lut8::fromTone(double brightness, double contrast, double gamma) {
    fillFromTone(*this, brightness, contrast, gamma);
}
void Lut8::setIdentity() {
    fillIdentity(*this);
}

Lut16::Lut16() {
    fillIdentity(*this);
}
Lut16::Lut16(const ToneCurve* curve) {
    if (curve)
        fillFromCurve(*this, *curve);
    else
        fillIdentity(*this);
}
void Lut16::fromCurve(const ToneCurve& curve) {
    fillFromCurve(*this, curve);
}
void Lut16::fromTone(double brightness, double contrast, double gamma) {
    fillFromTone(*this, brightness, contrast, gamma);
}
void Lut16::setIdentity() {
    fillIdentity(*this);
}

void scaleLut8(uint8_t* table, double factor) {
    scaleTable(table, Lut8::kSize, Lut8::kFull, factor);
}
void scaleLut16(uint16_t* table, double factor) {
    scaleTable(table, Lut16::kSize, Lut16::kFull, factor);
}

void applyLutInPlace8(const Lut8& table, fx::PixelBuffer& image, const fx::Rect& rect) {
    applyInPlace<uint8_t>(table, image, rect);
}
void applyLutInPlace16(const Lut16& table, fx::PixelBuffer& image, const fx::Rect& rect) {
    applyInPlace<uint16_t>(table, image, rect);
}
