#pragma once

// The effect plug-in interface: the instance header every effect begins with, its parameter
// records, and the render request handed to a module's prepare, render and expandRect.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/pixelBuffer.h"
#include "fx/rect.h"

namespace fx {

struct PluginDescriptor;
class RenderCaller;

enum ParamType : int32_t {
    ParamNone = 0,
    ParamInput = 1,
    ParamRange = 2,
    ParamToggle = 3,
    ParamList = 4,
    ParamColor = 5,
    ParamPoint = 6,
    ParamGroup = 7,
    ParamGroupEnd = 8,
    ParamImageFile = 10,
    ParamCustom = 11,
};

enum ParamFlags : uint32_t {
    ParamEnabled = 0x1,
    ParamGroupOpen = 0x2,
    ParamMark4 = 0x4,
    ParamNotify = 0x10,
    ParamChanged = 0x20,
    ParamHidden = 0x40,
    ParamSliderStyleMask = 0x78f00,
    ParamBit17 = 0x20000,
    ParamInteger = 0x2000,
    ParamOwnsKey = 0x100000,
    ParamChanged2 = 0x10000000,
    ParamChangedByEffect = 0x20000000,
};

enum PluginFlags : uint32_t {
    PluginFresh = 0x2020,
    PluginLensGeometry = 0x40,
    PluginHosted = 0x10000,
};

struct Overlay;
struct OverlayEvent;

// The value object of a custom (type 11) record. The record owns it and deletes it. Besides its
// bytes, such a value may draw handles over the viewer's image and take mouse input there.
class CustomValue {
public:
    virtual ~CustomValue() = default;
    // Replaces the value; true when it changed.
    virtual bool setData(const std::vector<uint8_t>& bytes) = 0;
    virtual void getData(std::vector<uint8_t>& bytes) const = 0;
    virtual void paintOverlay(Overlay* overlay) { (void)overlay; }
    // True when the event changed the value.
    virtual bool overlayEvent(const OverlayEvent& event, Overlay* overlay) {
        (void)event;
        (void)overlay;
        return false;
    }
};

// One parameter of an effect instance. The value area is laid out by type.
struct ParamRecord {
    struct InputValue {
        PixelBuffer* image;  // borrowed; set by the framework around each render
        uint8_t definitionByte;
        uint8_t one;
    };
    struct RangeValue {
        double value, minimum, maximum, defaultValue;
        int32_t decimals;
    };
    struct ToggleValue {
        uint8_t value, defaultValue;
    };
    struct ListValue {
        int32_t value;
        const char* const* items;  // borrowed
        int32_t count;
        int32_t defaultValue;
    };
    struct ColorValue {
        double value[3];  // red, green, blue 0..1
        double defaultValue[3];
    };
    struct PointValue {
        double value[2];  // centre-relative x, y
        double defaultValue[2];
    };
    struct ImageFileValue {
        int32_t slot0, slot1;
        char* path;               // owned UTF-8 copy, null when none
        const char* defaultPath;  // borrowed
    };
    struct CustomSlot {
        CustomValue* object;  // owned
    };

    ParamRecord();
    ~ParamRecord();
    ParamRecord(const ParamRecord&) = delete;
    ParamRecord& operator=(const ParamRecord&) = delete;

    void initInput(const char* key, const char* label, uint8_t definitionByte = 0);
    void initRange(const char* key, const char* label, double minimum, double maximum,
                   double defaultValue, int decimals);
    void initToggle(const char* key, const char* label, bool defaultValue);
    void initList(const char* key, const char* label, const char* const* items, int count,
                  int defaultIndex);
    void initColor(const char* key, const char* label, double red, double green, double blue);
    void initPoint(const char* key, const char* label, double x, double y);
    void initGroup(const char* key, const char* label, bool open);
    void initGroupEnd();
    void initImageFile(const char* key, const char* label, int first, int second,
                       const char* defaultPath);

    void setEnabled(bool on) { setFlag(ParamEnabled, on, true); }
    void setOpen(bool on) { setFlag(ParamGroupOpen, on, true); }
    void setBit17(bool on) { setFlag(ParamBit17, on, false); }
    void setChangedByEffect(bool on) { setFlag(ParamChangedByEffect, on, false); }
    void addFlags(uint32_t bits) { flags |= bits; }
    void setKey(const char* key, bool copy);
    void setText(const char* text);

    bool isEnabled() const { return flags & ParamEnabled; }
    bool hasFlag(uint32_t bit) const { return (flags & bit) != 0; }

    const char* key = nullptr;
    const char* label = nullptr;
    int32_t type = ParamNone;
    uint32_t flags = 0;
    int32_t index = 0;
    int32_t reserved = 0;
    union {
        InputValue input;
        RangeValue range;
        ToggleValue toggle;
        ListValue list;
        ColorValue color;
        PointValue point;
        ImageFileValue imageFile;
        CustomSlot custom;
        unsigned char raw[48];
    } v;

private:
    void setLabels(const char* k, const char* l, int32_t t);
    void setFlag(uint32_t bit, bool on, bool markChanged);
};

// The header that every effect instance begins with. No virtual functions: modules derive from
// it so that the header sits at the start of the effect object.
struct Plugin {
    // The render request. The framework fills one per render; modules read it and call its
    // operations.
    class RenderInfo {
    public:
        virtual bool isCanceled() = 0;
        // True to go on, false to stop.
        virtual bool progress(int done, int total) = 0;
        // A tile of source pixels around a point of the whole picture (render scale), held by
        // the caller until a later call; its rectangle goes to `out`. Null outside the picture
        // or when the caller has no tiles.
        virtual PixelBuffer* sourceTile(const Point& point, Rect& out) = 0;

        // Whether the image is the whole picture (not a band or a part of it).
        bool holdsWholePicture() const {
            return regionRect == Rect{0, 0, fullHeight, fullWidth};
        }
        // Effect sizes are thousandths of the picture height.
        float scaleY(double v) const;
        float scaleX(double v) const;

        PixelBuffer* image = nullptr;  // rendered in place
        Rect bufferRect;               // part of image to render, in image coordinates
        float floatParam0 = 0.0f;
        float floatParam1 = 1.0f;
        float proxyScaleX = 1.0f;
        float proxyScaleY = 1.0f;
        int32_t intParam0 = 1;
        int32_t intParam1 = 2;
        bool is16Bit = false;
        float floatParam2 = 1.0f;
        int32_t fullWidth = 0;
        int32_t fullHeight = 0;
        Rect regionRect;  // where image lies in the whole picture
        int32_t mode = 0;
        int32_t seed = 0;
        uint8_t callerFlag0 = 0;
        uint8_t callerFlag1 = 0;
        int32_t bytesPerChannel = 1;
        RenderCaller* caller = nullptr;
        bool canceled = false;

    protected:
        RenderInfo() = default;
        ~RenderInfo() = default;
        RenderInfo(const RenderInfo&) = default;
        RenderInfo& operator=(const RenderInfo&) = default;
    };

    Plugin() { init(nullptr); }
    explicit Plugin(const PluginDescriptor* d) { init(d); }
    Plugin(const Plugin& source) { initCopy(source); }
    Plugin& operator=(const Plugin&) = delete;

    Plugin* init(const PluginDescriptor* d);
    Plugin* initCopy(const Plugin& source);
    void addFlags(uint32_t bits) { flags |= bits; }
    void setParams(ParamRecord* records, int count);

    ParamRecord* param(int i) const { return &params[i]; }
    double doubleValue(int i) const { return params[i].v.range.value; }
    int intValue(int i) const { return params[i].v.list.value; }
    bool boolValue(int i) const { return params[i].v.toggle.value != 0; }
    void pointValue(int i, double& x, double& y) const;
    void pointValueF(int i, float& x, float& y) const;
    void colorValue(int i, double& r, double& g, double& b) const;
    void colorValueF(int i, float& r, float& g, float& b) const;
    const char* textValue(int i) const { return params[i].v.imageFile.path; }
    Point pointToPixel(int i, int width, int height) const;
    void colorPixel8(int i, uint8_t out[4]) const;
    void colorPixel16(int i, Pixel16& out) const;
    PixelBufferPtr inputImage(int i) const;

    // A ganged pair starts at `index`: the first value, the second value and the gang toggle.
    // The second value is the first one's while the toggle is on.
    void gangedValues(int index, double* first, double* second) const;
    void gangedValuesF(int index, float* first, float* second) const;
    // The parameter-changed body of a ganged pair: a change of the first value is copied into
    // the second while the toggle is on; the toggle enables the second value exactly while it
    // is off. Other indices do nothing. Answers whether a record was written.
    int linkGang(int changedIndex, int index);

    // Index of the first image-input record, or -1.
    int firstInputIndex() const;

    const PluginDescriptor* descriptor = nullptr;
    ParamRecord* params = nullptr;
    int32_t paramCount = 0;
    int32_t inputCount = 0;
    uint32_t flags = PluginFresh;
};

}  // namespace fx
