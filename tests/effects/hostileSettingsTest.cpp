// Every registered effect module rendered with settings that its records can hold but a slider
// never gives: each numeric parameter at its ends and beyond them (presets of old versions and
// hand-edited files carry such values), and seeded random settings. Whatever the settings, a
// render through the module's table keeps alpha (the host's layer mask; see Alpha below for the
// one module that changes it), keeps 16-bit levels within 0..32768, leaves what lies outside its
// rectangle alone and gives the same pixels twice; for the random settings the banded render,
// a selection away from the origin and a part rendered alone agree with the whole render too.
// Toolkit cores that whole modules are made of join through test-only modules until their
// modules are registered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "effectkit/pluginRegistry.h"
#include "effectkit/renderInfo.h"
#include "effects/registrations.h"
#include "tests/support/effectHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/reflectorModule.h"

using fx::PluginRegistry;
using vtest::EffectInstance;
using vtest::firstDifference;
using vtest::maxDifference;
using vtest::sample;

namespace {

bool isNumeric(const fx::ParamRecord& r) {
    switch (r.type) {
        case fx::ParamRange:
        case fx::ParamToggle:
        case fx::ParamList:
        case fx::ParamColor:
        case fx::ParamPoint:
            return true;
        default:
            return false;
    }
}

// One value of a record: a range, toggle or list takes the first number, a point two, a colour
// three (red, green, blue).
struct Value {
    double n[3] = {0, 0, 0};
};

// Finite, so a preset file can carry it.
constexpr double kFar = 1e300;

// The record's ends and values beyond them, as a stored record can hold them.
std::vector<Value> hostileValues(const fx::ParamRecord& r) {
    switch (r.type) {
        case fx::ParamRange: {
            const double low = r.v.range.minimum, high = r.v.range.maximum;
            const double span = std::max(high - low, 1.0);
            return {{{low}}, {{high}}, {{low - span}}, {{high + span}}, {{-kFar}}, {{kFar}}};
        }
        case fx::ParamToggle:
            return {{{0}}, {{1}}, {{2}}, {{255}}};
        case fx::ParamList: {
            const double count = r.v.list.count;
            return {{{0}}, {{count - 1}}, {{-1}}, {{count}}, {{double(INT_MIN)}}, {{INT_MAX}}};
        }
        case fx::ParamColor:
            return {{{0, 0, 0}}, {{1, 1, 1}}, {{-1, 2, 0.5}}, {{kFar, -kFar, 2}}};
        case fx::ParamPoint:
            return {{{-0.5, -0.5}}, {{0.5, 0.5}}, {{-3, 2}}, {{kFar, -kFar}}};
        default:
            return {};
    }
}

// Writes the value into the record and tells the module, as the framework does for a record
// that asks to hear of changes.
void store(const EffectInstance& e, int index, const Value& v) {
    fx::ParamRecord& r = *e->param(index);
    switch (r.type) {
        case fx::ParamRange:
            r.v.range.value = v.n[0];
            break;
        case fx::ParamToggle:
            r.v.toggle.value = uint8_t(v.n[0]);
            break;
        case fx::ParamList:
            r.v.list.value = int32_t(v.n[0]);
            break;
        case fx::ParamColor:
            std::copy(v.n, v.n + 3, r.v.color.value);
            break;
        case fx::ParamPoint:
            std::copy(v.n, v.n + 2, r.v.point.value);
            break;
        default:
            return;
    }
    if (r.flags & fx::ParamNotify) e->descriptor->parameterChanged(e.get(), index);
}

std::string describe(const fx::ParamRecord& r, const Value& v) {
    std::ostringstream s;
    s << (r.key ? r.key : "?") << " = " << v.n[0];
    if (r.type == fx::ParamPoint || r.type == fx::ParamColor) s << ", " << v.n[1];
    if (r.type == fx::ParamColor) s << ", " << v.n[2];
    return s.str();
}

// A value a slider could give, or with the chance `hostileShare` one of the hostile ones.
Value randomValue(const fx::ParamRecord& r, std::mt19937& rng, double hostileShare) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (unit(rng) < hostileShare) {
        const std::vector<Value> hostile = hostileValues(r);
        return hostile[rng() % hostile.size()];
    }
    switch (r.type) {
        case fx::ParamRange:
            return {{r.v.range.minimum + unit(rng) * (r.v.range.maximum - r.v.range.minimum)}};
        case fx::ParamToggle:
            return {{double(rng() % 2)}};
        case fx::ParamList:
            return {{double(rng() % uint32_t(std::max(r.v.list.count, 1)))}};
        case fx::ParamColor:
            return {{unit(rng), unit(rng), unit(rng)}};
        case fx::ParamPoint:
            return {{unit(rng) - 0.5, unit(rng) - 0.5}};
        default:
            return {};
    }
}

// Stores a random value in every numeric record, in record order; says what it stored.
std::string randomise(const EffectInstance& e, std::mt19937& rng, double hostileShare) {
    std::ostringstream text;
    for (int i = 0; i < e->paramCount; ++i) {
        const fx::ParamRecord& r = *e->param(i);
        if (!isNumeric(r)) continue;
        const Value v = randomValue(r, rng, hostileShare);
        store(e, i, v);
        text << describe(r, v) << "; ";
    }
    return text.str();
}

// Settings a slider could give on which the module renders, so that one hostile value has
// work to spoil: many modules are idle at their defaults. Leaves the last draw when none of
// the seeds makes the module active.
void makeBusy(const EffectInstance& e) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        randomise(e, rng, 0.0);
        if (e.isActive()) return;
    }
}

struct Shape {
    int width, height;
    fx::Rect part;  // a rectangle to render alone, away from the origin (none for 1 x 1)
};
const Shape kShapes[] = {
    {1, 1, {}},
    {2, 3, {1, 1, 3, 2}},
    {7, 5, {1, 2, 4, 6}},
    {64, 48, {5, 3, 41, 50}},
};

using vtest::Alpha;
using vtest::alphaRule;
using vtest::faultOf;
const fx::PixelBuffer& scene(const Shape& shape, int bytes, Alpha rule) {
    static const std::vector<fx::PixelBufferPtr> made = [] {
        std::vector<fx::PixelBufferPtr> all;
        for (Alpha a : {Alpha::Kept, Alpha::BlurredLikeColour})
            for (int b : {1, 2})
                for (const Shape& s : kShapes)
                    all.push_back(
                        vtest::withLayerMask(*vtest::makeScene(s.width, s.height, b, 5), a));
        return all;
    }();
    const size_t shapes = std::size(kShapes);
    return *made[size_t(rule) * 2 * shapes + size_t(bytes - 1) * shapes + size_t(&shape - kShapes)];
}

// The part of `part` whose pixels need nothing outside it (or outside the picture) by the
// margins the module asks for: where rendering `part` alone must give the whole render's pixels.
fx::Rect selfContained(fx::Plugin* instance, const fx::PixelBuffer& picture, const fx::Rect& part) {
    vtest::PictureCaller caller(picture, 2);
    RenderInfo request(&caller);
    request.fullWidth = picture.width;
    request.fullHeight = picture.height;
    fx::Rect grown = part;
    instance->descriptor->expandRect(instance, &request, &grown);
    auto inset = [](int64_t edge, int64_t need) { return std::max<int64_t>(0, need - edge); };
    const int64_t left = part.left == 0 ? 0 : part.left + inset(grown.left, part.left);
    const int64_t top = part.top == 0 ? 0 : part.top + inset(grown.top, part.top);
    const int64_t right =
        part.right == picture.width ? part.right : part.right - inset(part.right, grown.right);
    const int64_t bottom = part.bottom == picture.height
                               ? part.bottom
                               : part.bottom - inset(part.bottom, grown.bottom);
    if (left >= right || top >= bottom) return {};
    return fx::Rect{int(top), int(left), int(bottom), int(right)};
}

// Renders the instance over every shape at 8 and 16 bits and checks what holds for any
// settings; `bands` adds the banded renders and the part rendered alone against the whole.
void checkRenders(const EffectInstance& e, Alpha rule, bool bands) {
    for (int bytes : {1, 2})
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(testing::Message()
                         << shape.width << " x " << shape.height << ", " << 8 * bytes << " bits");
            const fx::PixelBuffer& picture = scene(shape, bytes, rule);
            const fx::PixelBufferPtr whole = vtest::renderWhole(e.get(), picture);
            EXPECT_EQ(faultOf(picture, *whole, picture.bounds, rule), "");
            const fx::PixelBufferPtr again = vtest::renderWhole(e.get(), picture);
            EXPECT_EQ(maxDifference(*whole, *again), 0)
                << "a second render differs: " << firstDifference(*whole, *again);

            if (!shape.part.isEmpty()) {
                const fx::PixelBufferPtr part = vtest::renderPart(e.get(), picture, shape.part);
                EXPECT_EQ(faultOf(picture, *part, shape.part, rule), "")
                    << "rendering a part alone";
                const fx::Rect inner = selfContained(e.get(), picture, shape.part);
                if (bands && !inner.isEmpty()) {
                    EXPECT_EQ(maxDifference(*whole, *part, inner), 0)
                        << "a part rendered alone: " << firstDifference(*whole, *part, inner);
                }
            }
            if (!bands) continue;
            for (int band : {1, 2, 16}) {
                const fx::PixelBufferPtr banded = vtest::renderBanded(e.get(), picture, band);
                EXPECT_EQ(maxDifference(*whole, *banded), 0)
                    << "bands of " << band << ": " << firstDifference(*whole, *banded);
            }
            if (!shape.part.isEmpty()) {
                const fx::PixelBufferPtr selected =
                    vtest::renderBanded(e.get(), picture, 2, shape.part);
                EXPECT_EQ(maxDifference(*whole, *selected, shape.part), 0)
                    << "a selection in bands: " << firstDifference(*whole, *selected, shape.part);
            }
        }
}

struct Module {
    std::string id;
    const fx::PluginDescriptor* table;
};

// Every registered module, then the test-only modules.
const std::vector<Module>& modules() {
    static const std::vector<Module> all = [] {
        fx::registerEffectModules();
        const PluginRegistry& registry = PluginRegistry::instance();
        std::vector<Module> list;
        for (int m = 0; m < registry.count(); ++m)
            list.push_back({registry.id(m), registry.descriptor(m)});
        list.push_back({"TestReflector", &vtest::ReflectorModule::descriptor()});
        return list;
    }();
    return all;
}

// One numeric record of one module.
struct RecordCase {
    int module;
    int record;
    std::string name;  // for the test's name: the module's id and the record's key
};

std::vector<RecordCase> numericRecords() {
    std::vector<RecordCase> all;
    for (int m = 0; m < int(modules().size()); ++m) {
        const EffectInstance probe(*modules()[size_t(m)].table);
        for (int i = 0; i < probe->paramCount; ++i) {
            const fx::ParamRecord& r = *probe->param(i);
            if (!isNumeric(r)) continue;
            std::string name = modules()[size_t(m)].id + "_" + (r.key ? r.key : std::to_string(i));
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            all.push_back({m, i, name});
        }
    }
    return all;
}

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(HostileRecord, AtItsEndsAndBeyond) {
    const RecordCase& c = GetParam();
    const fx::PluginDescriptor& table = *modules()[size_t(c.module)].table;
    const Alpha rule = alphaRule(modules()[size_t(c.module)].id.c_str());
    std::vector<Value> values;
    {
        const EffectInstance probe(table);
        values = hostileValues(*probe->param(c.record));
    }
    // Over the defaults and over busy settings.
    for (bool busy : {false, true})
        for (const Value& v : values) {
            const EffectInstance e(table);
            if (busy) makeBusy(e);
            store(e, c.record, v);
            SCOPED_TRACE(describe(*e->param(c.record), v) +
                         (busy ? ", over busy settings" : ", over the defaults"));
            checkRenders(e, rule, false);
            if (HasFailure()) return;  // the first failing value tells enough
        }
}

// Stored values are read as the nearest value the record can hold: a list index outside its list
// as the first item (or the list's own fallback, below), a range value beyond an end as that end, any toggle byte but 0 as on. A
// module renders them exactly as it renders that value.
std::vector<std::pair<Value, Value>> readAs(const fx::ParamRecord& r, int outsideItem = 0) {
    switch (r.type) {
        case fx::ParamRange: {
            const double low = r.v.range.minimum, high = r.v.range.maximum;
            const double span = std::max(high - low, 1.0);
            return {{{{high + span}}, {{high}}},
                    {{{kFar}}, {{high}}},
                    {{{low - span}}, {{low}}},
                    {{{-kFar}}, {{low}}}};
        }
        case fx::ParamToggle:
            return {{{{2}}, {{1}}}, {{{255}}, {{1}}}};
        case fx::ParamList: {
            const double count = r.v.list.count;
            const double item = outsideItem;
            return {{{{count}}, {{item}}},
                    {{{-1}}, {{item}}},
                    {{{double(INT_MIN)}}, {{item}}},
                    {{{double(INT_MAX)}}, {{item}}}};
        }
        default:
            return {};
    }
}

// Lists whose values outside the list read as another item than the first: a view that no item
// names shows the original picture.
struct OutsideList {
    const char* module;
    const char* key;
    int item;
};
constexpr OutsideList kOutsideLists[] = {
    {"Nimbra", "view", 12},
    {"Telecine", "view", 4},
};
int outsideListItem(const std::string& module, const fx::ParamRecord& r) {
    for (const OutsideList& o : kOutsideLists)
        if (module == o.module && r.key && std::string(r.key) == o.key) return o.item;
    return 0;
}

TEST_P(HostileRecord, ReadAsTheNearestValueItCanHold) {
    const RecordCase& c = GetParam();
    const fx::PluginDescriptor& table = *modules()[size_t(c.module)].table;
    std::vector<std::pair<Value, Value>> pairs;
    {
        const EffectInstance probe(table);
        const fx::ParamRecord& r = *probe->param(c.record);
        pairs = readAs(r, outsideListItem(modules()[size_t(c.module)].id, r));
    }
    const Shape& shape = kShapes[3];
    for (bool busy : {false, true})
        for (const auto& [stored, read] : pairs) {
            const EffectInstance wild(table), tame(table);
            if (busy) {
                makeBusy(wild);
                makeBusy(tame);
            }
            store(wild, c.record, stored);
            store(tame, c.record, read);
            SCOPED_TRACE(describe(*wild->param(c.record), stored) + " read as " +
                         describe(*tame->param(c.record), read) +
                         (busy ? ", over busy settings" : ", over the defaults"));
            for (int bytes : {1, 2}) {
                const fx::PixelBuffer& picture = scene(shape, bytes, Alpha::Kept);
                const fx::PixelBufferPtr a = vtest::renderWhole(wild.get(), picture);
                const fx::PixelBufferPtr b = vtest::renderWhole(tame.get(), picture);
                EXPECT_EQ(maxDifference(*a, *b), 0)
                    << 8 * bytes << " bits: " << firstDifference(*a, *b);
            }
            if (HasFailure()) return;
        }
}

INSTANTIATE_TEST_SUITE_P(Registered, HostileRecord, testing::ValuesIn(numericRecords()),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return info.param.name;
                         });

class HostileSettings : public testing::TestWithParam<int> {
protected:
    const fx::PluginDescriptor& table() const { return *modules()[size_t(GetParam())].table; }
    const char* id() const { return modules()[size_t(GetParam())].id.c_str(); }
};

// Draws on which the module is idle (the view "Original", say) render nothing and are passed
// over until six busy ones have been checked.
TEST_P(HostileSettings, RandomSettingsKeepTheInvariantsAndBandsAgree) {
    int busy = 0;
    for (uint32_t seed = 1; seed <= 200 && busy < 6; ++seed) {
        std::mt19937 rng(seed);
        const EffectInstance e(table());
        const std::string text = randomise(e, rng, 0.2);
        if (!e.isActive()) continue;
        ++busy;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << text);
        checkRenders(e, alphaRule(id()), true);
        if (HasFailure()) return;
    }
    EXPECT_EQ(busy, 6) << "too few random settings keep the module busy";
}

std::string moduleName(const testing::TestParamInfo<int>& info) {
    return modules()[size_t(info.param)].id;
}

INSTANTIATE_TEST_SUITE_P(Registered, HostileSettings, testing::Range(0, int(modules().size())),
                         moduleName);

}  // namespace
