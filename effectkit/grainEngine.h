#pragma once

// Film grain: per colour channel (or once, in monochrome) a field of noise with clumps of a
// chosen size and softness, added to the pixels with a strength that follows the pixel's luma
// through a film-response curve (grain shows most in the mid-tones).
//
// Fine grain (one noise value per pixel) is a function of the absolute picture position, so
// every band and every preview of a frame shows the same grain and bands join without seams.
// Coarse grain is made once for the whole frame at a reduced resolution and stretched over the
// region being rendered.

#include <cstdint>
#include <memory>

#include "effectkit/plugin.h"
#include "effectkit/reach.h"
#include "fx/blurFilter.h"
#include "fx/pixelBuffer.h"

class GrainEngine {
public:
    static constexpr int kParamCount = 14;

    GrainEngine();
    // Copies the settings; the copy makes its own noise.
    GrainEngine(const GrainEngine& other);
    GrainEngine& operator=(const GrainEngine&) = delete;
    ~GrainEngine();

    void setSeed(int seed);  // negative becomes 0
    void setScale(double x, double y);
    void setSize(double size);  // all three channels
    void setSizes(float red, float green, float blue);
    void setAmount(double percent);  // all three channels; active is not touched
    void setAmounts(float red, float green, float blue);  // percent
    void setSoftness(float red, float green, float blue);
    void setResponse(float position, float range, float minimum);  // percent
    void setResponseMin(double percent);
    void setBlurIterations(int n) { blurIterations_ = n; }
    // One size, amount (a fraction) and softness for all channels; true when anything changed.
    bool setUniform(float size, float amount, float softness);

    // The 14 records of the grain group, from the current settings.
    void defineParameters(fx::ParamRecord* group) const;
    // Reads the group back; true when anything changed.
    bool readParameters(const fx::ParamRecord* group);

    // The largest grain size, at least 0: effects grow their region of interest by it.
    double maxSize() const;
    // What grain of these largest size and softness (full-resolution pixels) reads around a
    // pixel of the request's buffer: its clumps, then the blur that softens its noise.
    static fx::Reach reach(double size, double softness, const fx::Plugin::RenderInfo& request);
    // The same from the 14 records of a grain group, as readParameters will read them.
    static fx::Reach reach(const fx::ParamRecord* group, const fx::Plugin::RenderInfo& request);
    bool isActive() const { return active; }

    // Adds the grain over the request's bufferRect of image (rect is not read). effect is the
    // calling instance: its expandRect slot tells where the buffer lies in the picture. The
    // request's progress and cancel are polled throughout; false when the render was stopped
    // (the image is then partly grained).
    bool render(fx::PixelBuffer* image, const fx::Rect* rect, fx::Plugin* effect,
                const fx::Plugin::RenderInfo* request, bool mono);

    int32_t seed = 1;
    double scaleX = 1, scaleY = 1;
    double sizes[3] = {1, 1, 1};             // red, green, blue; full-resolution pixels
    double amounts[3] = {0.15, 0.15, 0.15};  // fractions
    float softness[3] = {0, 0, 0};           // blur radius in full-resolution pixels
    double responsePosition = 0.5, responseRange = 0.8, responseMinimum = 0.2;
    bool active = false;

private:
    // Makes and softens the coarse noise of the whole frame. False when the render was stopped:
    // nothing half made is kept, the next render makes the noise again.
    bool generate(const fx::Plugin::RenderInfo* request, bool mono);
    void buildResponse();
    void releaseNoise();
    // False when the render was stopped before the noise was softened through.
    bool softenNoise(fx::PixelBuffer& noise, int channel, const fx::Plugin::RenderInfo* request);
    // Whether channel c renders coarse grain from its noise image.
    bool isCoarse(int channel) const;
    // The noise of channel c for a work image whose pixel (0, 0) is the picture point (x, y).
    // False when the render was stopped.
    bool fillWork(fx::PixelBuffer& work, int channel, int originX, int originY,
                  const fx::Plugin::RenderInfo* request, fx::BlurFilter::Callbacks* callbacks);

    uint8_t responseLut_[256] = {};  // grain weight by luma, 0..255 = 0..1
    // The per-channel tables of the last render, kept while the response, the amounts, the
    // depth and monochrome stay (bands of one frame share them).
    struct Tables;
    std::unique_ptr<Tables> tables_;
    fx::PixelBufferPtr noise_[3];
    bool noiseDirty_ = true;
    int blurIterations_ = 0;
};

// Fills a 1-channel 8-bit image with noise 0..254 that depends only on the seed and on the
// position of each pixel, the image's pixel (0, 0) being (originX, originY). With callbacks
// they are polled as the rows are made; false when they asked to stop (the image is then
// partly filled).
bool makeGrainNoise(fx::PixelBuffer& image, int seed, int originX, int originY,
                    fx::BlurFilter::Callbacks* callbacks = nullptr);
