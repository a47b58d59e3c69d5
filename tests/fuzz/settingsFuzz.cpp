// Effect settings over any bytes: the bytes pick a registered module, a small picture (1 to 96
// pixels a side, 8 or 16 bits, random levels and layer mask) and a value for every parameter
// record (inside the range, at its ends, beyond them, NaN, infinities, any list index, any colour,
// any bytes for a custom value), as stored settings can carry them. The module renders the
// picture whole, in bands of any height over a filter rectangle, and the filter rectangle alone
// over the whole picture's buffer; the bands must equal the whole render, the layer mask must be
// kept (or go through what colour goes through, for the modules that blur or move it), no level
// may exceed full scale, and nothing outside the rectangle may change.
//
// Layout of an input (a missing byte reads as 0, which picks the record's default):
//   module, width - 1, height - 1, flags (bit 0: 16 bits), picture seed (4 bytes), a byte whose
//   bit 0 asks for a filter rectangle (then top, left, height - 1, width - 1; otherwise the
//   whole picture), band height - 1, then one value per record in record order: a selector
//   byte and its operands for a number, a byte for a toggle, a length and bytes for a custom
//   value.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effectkit/pluginRegistry.h"
#include "effects/registrations.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u16() { return uint32_t(byte()) | uint32_t(byte()) << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    uint64_t u64() { return uint64_t(u32()) | uint64_t(u32()) << 32; }
    size_t left() const { return size_ - at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A number for a slot whose range is low..high (default `fallback`), by a selector byte.
double number(Bytes& in, double low, double high, double fallback) {
    const double span = std::max(high - low, 1.0);
    switch (in.byte() % 12) {
        case 0:
            return fallback;
        case 1:
        case 2:
        case 3:
            return low + (high - low) * (in.u16() / 65535.0);
        case 4:
            return low;
        case 5:
            return high;
        case 6:
            return low - span * (1 + in.byte());
        case 7:
            return high + span * (1 + in.byte());
        case 8:
            return std::numeric_limits<double>::quiet_NaN();
        case 9:
            return std::numeric_limits<double>::infinity();
        case 10:
            return -std::numeric_limits<double>::infinity();
        default: {
            const uint64_t bits = in.u64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
    }
}

// Fills the record from the input, tells the module when the record asks to hear of changes,
// and says what it stored.
void fill(fx::Plugin* e, int index, Bytes& in, std::ostringstream& said) {
    fx::ParamRecord& r = *e->param(index);
    const char* key = r.key ? r.key : "?";
    switch (r.type) {
        case fx::ParamRange: {
            auto& v = r.v.range;
            v.value = number(in, v.minimum, v.maximum, v.defaultValue);
            said << key << "=" << v.value << "; ";
            break;
        }
        case fx::ParamToggle: {
            const uint8_t b = in.byte();
            r.v.toggle.value = b == 0 ? r.v.toggle.defaultValue : uint8_t(b - 1);
            said << key << "=" << int(r.v.toggle.value) << "; ";
            break;
        }
        case fx::ParamList: {
            auto& v = r.v.list;
            switch (in.byte() % 4) {
                case 0:
                    v.value = v.defaultValue;
                    break;
                case 1:
                case 2:
                    v.value = int32_t(in.byte() % uint32_t(std::max(v.count, 1)));
                    break;
                default:
                    v.value = int32_t(in.u32());
                    break;
            }
            said << key << "=" << v.value << "; ";
            break;
        }
        case fx::ParamColor: {
            auto& v = r.v.color;
            said << key << "=(";
            for (int c = 0; c < 3; ++c) {
                v.value[c] = number(in, 0.0, 1.0, v.defaultValue[c]);
                said << v.value[c] << (c < 2 ? "," : "); ");
            }
            break;
        }
        case fx::ParamPoint: {
            auto& v = r.v.point;
            said << key << "=(";
            for (int c = 0; c < 2; ++c) {
                v.value[c] = number(in, -0.5, 0.5, v.defaultValue[c]);
                said << v.value[c] << (c < 1 ? "," : "); ");
            }
            break;
        }
        case fx::ParamCustom: {
            if (!r.v.custom.object) return;
            const size_t length = in.byte();
            if (length == 0) return;  // the default
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < length - 1 && in.left() > 0; ++i) bytes.push_back(in.byte());
            r.v.custom.object->setData(bytes);
            said << key << "=" << bytes.size() << " bytes; ";
            break;
        }
        default:
            return;
    }
    if (r.flags & fx::ParamNotify) e->descriptor->parameterChanged(e, index);
}

[[noreturn]] void fail(const std::string& what, const char* module, int width, int height,
                       int bytes, const fx::Rect& filter, int band, const std::string& settings) {
    std::fprintf(stderr,
                 "settings fuzz: %s\n  %s, %d x %d, %d bits, rect %d,%d,%d,%d, bands of %d\n  %s\n",
                 what.c_str(), module, width, height, 8 * bytes, filter.top, filter.left,
                 filter.bottom, filter.right, band, settings.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (fx::registerEffectModules(), true);
    (void)registered;
    const fx::PluginRegistry& registry = fx::PluginRegistry::instance();
    if (registry.count() == 0) return 0;

    Bytes in(data, size);
    const int module = in.byte() % registry.count();
    const int width = 1 + in.byte() % 96;
    const int height = 1 + in.byte() % 96;
    const int bytes = (in.byte() & 1) ? 2 : 1;
    const uint32_t seed = in.u32();
    fx::Rect filter{0, 0, height, width};
    if (in.byte() & 1) {
        filter.top = in.byte() % height;
        filter.left = in.byte() % width;
        filter.bottom = filter.top + 1 + in.byte() % (height - filter.top);
        filter.right = filter.left + 1 + in.byte() % (width - filter.left);
    }
    const int band = 1 + in.byte() % height;

    const char* id = registry.id(module);
    const vtest::Alpha rule = vtest::alphaRule(id);
    const int full = bytes == 1 ? 255 : 32768;
    std::mt19937 rng(seed);
    std::vector<int> levels(size_t(width) * size_t(height) * 4);
    for (int& level : levels) level = int(rng() % uint32_t(full + 1));
    const fx::PixelBufferPtr picture =
        vtest::makePicture(width, height, bytes, [&](int x, int y, int c) {
            // For the modules that blur the mask with the picture the mask copies green, so
            // that what it went through can be checked against what green went through.
            if (c == 3 && rule == vtest::Alpha::BlurredLikeColour) c = 1;
            return levels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
        });

    const vtest::EffectInstance e(*registry.descriptor(module));
    std::ostringstream said;
    for (int i = 0; i < e->paramCount; ++i) fill(e.get(), i, in, said);
    const std::string settings = said.str();
    auto check = [&](const std::string& fault, const char* where) {
        if (!fault.empty())
            fail(std::string(where) + ": " + fault, id, width, height, bytes, filter, band,
                 settings);
    };

    const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), *picture);
    check(vtest::faultOf(*picture, *whole, picture->bounds, rule), "whole render");

    const fx::PixelBufferPtr part = vtest::renderPart(e.get(), *picture, filter);
    check(vtest::faultOf(*picture, *part, filter, rule), "rectangle rendered alone");

    const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), *picture, band, filter);
    check(vtest::faultOf(*picture, *banded, filter, rule), "banded render");
    if (vtest::maxDifference(*whole, *banded, filter) != 0)
        check("bands differ from the whole render: " +
                  vtest::firstDifference(*whole, *banded, filter),
              "banded render");
    return 0;
}
