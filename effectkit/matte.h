#pragma once

// The selection matte: one channel of a picture (luminance, hue, a colour channel, ...) sent
// through a soft band-pass curve around a position, optionally clipped, shrunk or grown,
// blurred and inverted. 0 where an effect must not act, full scale where it acts fully.

#include <memory>

#include "effectkit/lut.h"
#include "effectkit/plugin.h"
#include "effectkit/toneCurve.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

enum ExtractChannel {
    ExtractLuminance = 0,
    ExtractHue,
    ExtractSaturation,
    ExtractAverage,
    ExtractRed,
    ExtractGreen,
    ExtractBlue,
    ExtractLayerMask,
    ExtractCyan,
    ExtractMagenta,
    ExtractYellow,
    ExtractChannelCount
};

// One channel of a BGRA picture through a table made from a curve (and the clip ramp).
class ChannelExtractor {
public:
    ChannelExtractor();
    ChannelExtractor(const ChannelExtractor&) = delete;
    ChannelExtractor& operator=(const ChannelExtractor&) = delete;

    // True when the depth changed.
    bool setDepth(int bytesPerChannel);
    // The five-point band-pass curve: 0 at position - range, 0.2 at position - range / 2, 1 at
    // position and the mirror image above; 0 everywhere when range is 0.
    void setFalloff(float position, float range);
    void setCurve(const ToneCurve& curve);
    // Values below black go to 0, above 1 - white to full, the rest is stretched; black is
    // limited to 1 - white. Rebuilds the table of the current depth. The softness values are
    // accepted and not used.
    void setClip(float black, float white, float blackSoftness, float whiteSoftness);
    // destination (1 channel, same size and depth) = table[channel value] over rect. The
    // callbacks (may be null) are polled as fx::forEachRowBand polls them; false when they
    // stopped the pass.
    bool extract(const fx::PixelBuffer& source, fx::PixelBuffer& destination, const fx::Rect& rect,
                 int channel, fx::BlurFilter::Callbacks* callbacks = nullptr);

    float clipBlack() const { return clipBlack_; }
    float clipWhite() const { return clipWhite_; }
    int depth() const { return depth_; }
    const Lut8& table8() const { return *table8_; }
    const Lut16& table16() const { return *table16_; }

private:
    void rebuildTable();

    float clipBlack_ = 0.0f;
    float clipWhite_ = 0.0f;
    ToneCurve curve_;
    std::unique_ptr<Lut8> table8_;
    std::unique_ptr<Lut16> table16_;
    int depth_ = 0;
    bool dirty_ = true;
};

// Shrink/grow (a soft-edged minimum or maximum filter) and invert of one-channel mattes.
class MatteMorphology {
public:
    // Grows when radiusX > 0, else shrinks by the absolute radii; only inside rect, whose edges
    // act as the image's edges. source and destination have the same size and depth. The lines
    // are spread over the worker pool and `callbacks` polled between them; false when they
    // asked to stop, with destination then partly written.
    static bool shrinkGrow(const fx::PixelBuffer& source, fx::PixelBuffer& destination,
                           fx::Rect rect, float radiusX, float radiusY,
                           fx::BlurFilter::Callbacks* callbacks = nullptr);
    static void invert(fx::PixelBuffer& image, fx::Rect rect,
                       fx::BlurFilter::Callbacks* callbacks = nullptr);
};

class Matte {
public:
    static constexpr int kRecordCount = 10;

    Matte() = default;
    Matte(const Matte&) = delete;
    Matte& operator=(const Matte&) = delete;

    // The ten records of the matte group from first; keys get the prefix when one is given.
    void defineParameters(fx::ParamRecord* first, int count, const char* keyPrefix = nullptr);
    static void parameterChanged(fx::ParamRecord* first, int index);
    // Reads the group; true when anything changed.
    bool readParameters(const fx::ParamRecord* first, int count,
                        const fx::Plugin::RenderInfo* request);

    void setChannel(int channel) { channel_ = channel; }
    void setPosition(float position) { position_ = position; }
    void setRange(float range) { range_ = range; }
    void setBlur(float blur) { blurX_ = blurY_ = blur; }
    void setShrinkGrow(float pixels) { shrinkGrow_ = pixels; }
    void setGang(bool on) { gang_ = on; }
    void setInvert(bool on) { invert_ = on; }
    void updateCurve() { extractor_.setFalloff(position_, range_); }

    // A new one-channel matte of the source's size and depth, built over rect. The record
    // names the source an effect renders from; the matte is always built anew. Its passes poll
    // the request's progress and cancel; a stopped render leaves the matte unfinished (the
    // request then reads as cancelled).
    void render(fx::PixelBufferPtr& matte, const fx::PixelBuffer& source, const fx::Rect& rect,
                const fx::Plugin::RenderInfo* request, const fx::ParamRecord* record = nullptr);
    fx::PixelBufferPtr render(const fx::PixelBuffer& source, const fx::Rect& rect,
                              const fx::Plugin::RenderInfo* request,
                              const fx::ParamRecord* record = nullptr);

    // How far a matte pixel reads from the source (shrink/grow and blur added up), in pixels
    // of the request's buffer: the margin a band needs to come out as in the whole picture.
    void reach(const fx::Plugin::RenderInfo& request, int* x, int* y) const;
    // The same from the ten records of the matte group, as readParameters will read them: what
    // the margins are asked from before anything has been prepared.
    static void reach(const fx::ParamRecord* first, int count,
                      const fx::Plugin::RenderInfo& request, int* x, int* y);

    ChannelExtractor& extractor() { return extractor_; }
    int channel() const { return channel_; }
    float position() const { return position_; }
    float range() const { return range_; }
    float shrinkGrow() const { return shrinkGrow_; }
    float blurX() const { return blurX_; }
    float blurY() const { return blurY_; }
    bool gang() const { return gang_; }
    bool inverted() const { return invert_; }

private:
    ChannelExtractor extractor_;
    int channel_ = ExtractLuminance;
    float position_ = 0.5f;
    float range_ = 0.5f;
    float shrinkGrow_ = 0.0f;
    float blurX_ = 0.0f;
    float blurY_ = 0.0f;
    bool gang_ = true;
    bool invert_ = false;
    bool read_ = false;  // the group was read once
};
