// The swatch-book effects: a named gel or camera filter from a maker's book laid over the
// picture. Each is the gel engine whole (its records, presets list, grad, prepare and render),
// given the heading of its parameter group and its swatch table.

#include "effectkit/gelEngine.h"
#include "effectkit/module.h"
#include "effects/gelSwatches.h"
#include "effects/modules.h"

namespace {

// One book's fixed data. Each effect passes its GelBook by reference as a template argument, so
// every book gets a class of its own.
struct GelBook {
    // This points at the global descriptor that describeBook builds from this same book. The book
    // stores only the address, so the book and its descriptor can refer to each other.
    const fx::PluginDescriptor* descriptor;
    const char* name;
    const char* category;
    const char* description;
    const char* groupLabel;  // the heading the gel parameters appear under
    // This table is handed to the engine as it stands. Its order is the order of the presets list.
    const GelSwatch* swatches;
    double highlightsDefault;  // the default of "Preserve Highlights"
};

// The whole effect is the gel engine. The book supplies only names, the group heading, the swatch
// table and the highlights default.
template <const GelBook& B>
class GelFilter : public GelEngine {
public:
    // The descriptor comes from the book, so each instantiation reports itself as its own effect.
    GelFilter() : GelEngine(B.descriptor, 0xa) {
        addFlags(0xa);
        define();
    }
    // A clone has its own records at their defaults; the framework applies the values.
    GelFilter(const GelFilter& source) : GelEngine(source) { define(); }

    // These adapt the framework's reference calls to the engine's pointer-taking prepare and
    // render.
    void prepare(fx::Plugin::RenderInfo& request) { GelEngine::prepare(&request); }
    void render(fx::Plugin::RenderInfo& request) { GelEngine::render(&request); }

    // These are static so that describe can take them as plain function pointers, like the free
    // name, category and description functions of the other effects.
    static const char* name() { return B.name; }
    static const char* category() { return B.category; }
    static const char* description() { return B.description; }

private:
    // The engine builds the records first. Only after that can the highlights default be
    // overwritten, or the engine's own default would replace the book's.
    void define() {
        defineParameters(B.groupLabel, B.swatches);
        // A new instance holds its defaults, whatever route its values take afterwards.
        records[kHighlights].v.range.defaultValue = B.highlightsDefault;
        // The value is set as well as the default, so a new instance starts at the book's figure.
        // Naked Cosmetics, for example, starts at 25 while every other book starts at 50.
        records[kHighlights].v.range.value = B.highlightsDefault;
    }
};

// This is constexpr so that each global descriptor below can be built from its book at compile
// time.
template <const GelBook& B>
constexpr fx::PluginDescriptor describeBook() {
    using T = GelFilter<B>;
    return fx::module::describe<T>(T::name, T::category, T::description);
}

// The category strings are shared: books whose group heading is "Gels" fall under kGels, and books
// whose heading is "Filters" fall under kGradsTints.
constexpr const char* kGels = "Carrowin Vexo v1 Gels";
constexpr const char* kGradsTints = "Carrowin Vexo v1 Grads / Tints";

// The fields, in order, are: descriptor, menu name, category, description, group heading, swatch
// table and highlights default.
constexpr GelBook kCineFilters{&gamCineFiltersDescriptor,
                               "Vexo GamColor CineFilters",
                               kGels,
                               "GamColor CineFilters",
                               "Gels",
                               gamCineFilterSwatches,
                               50};
constexpr GelBook kGamColor{
    &gamColorDescriptor, "Vexo GamColor", kGels, "Gam Color", "Gels", gamColorSwatches, 50};
// This is the only book whose Preserve Highlights default is 25 rather than 50.
constexpr GelBook kGamNakedCosmetics{&gamNakedCosmeticsDescriptor,
                                     "Vexo GamColor Naked Cosmetics",
                                     kGels,
                                     "GamColor Naked Cosmetics",
                                     "Gels",
                                     gamNakedCosmeticsSwatches,
                                     25};
constexpr GelBook kLGels{&lGelsDescriptor, "Vexo Gels", kGels, "Gels", "Gels", lGelSwatches, 50};
constexpr GelBook kLightBalancing{&lightBalancingDescriptor,
                                  "Vexo Light Balancing",
                                  kGradsTints,
                                  "Light Balancing Gels",
                                  "Filters",
                                  lightBalancingSwatches,
                                  50};
constexpr GelBook kPhotoFilters{&photoFiltersDescriptor,
                                "Vexo Photographic Filters",
                                kGradsTints,
                                "Photo Filter Gels",
                                "Filters",
                                photoFilterSwatches,
                                50};
constexpr GelBook kRoscoCalcolor{&roscoCalcolorDescriptor,
                                 "Vexo Rosco Calcolor",
                                 kGels,
                                 "Rosco Calcolor",
                                 "Gels",
                                 roscoCalcolorSwatches,
                                 50};
constexpr GelBook kRoscoCinegel{&roscoCinegelDescriptor,
                                "Vexo Rosco Cinegel",
                                kGels,
                                "Rosco Cinegel",
                                "Gels",
                                roscoCinegelSwatches,
                                50};
constexpr GelBook kRoscoCinelux{&roscoCineluxDescriptor,
                                "Vexo Rosco Cinelux",
                                kGels,
                                "Rosco Cinelux",
                                "Gels",
                                roscoCineluxSwatches,
                                50};
constexpr GelBook kRoscoVelaquin{&roscoVelaquinDescriptor,
                                 "Vexo Rosco Velaquin Selection",
                                 kGels,
                                 "Rosco Velaquin",
                                 "Gels",
                                 roscoVelaquinSwatches,
                                 50};
constexpr GelBook kColorCompensating{&colorCompensatingDescriptor,
                                     "Vexo Color Compensating",
                                     kGradsTints,
                                     "Color Compensating Gels",
                                     "Filters",
                                     colorCompensatingSwatches,
                                     50};
constexpr GelBook kColorConversion{&colorConversionDescriptor,
                                   "Vexo Color Conversion",
                                   kGradsTints,
                                   "Color Conversion Gels",
                                   "Filters",
                                   colorConversionSwatches,
                                   50};

}  // namespace

// Each descriptor is built from the book whose descriptor field holds that descriptor's own
// address.
const fx::PluginDescriptor gamCineFiltersDescriptor = describeBook<kCineFilters>();
const fx::PluginDescriptor gamColorDescriptor = describeBook<kGamColor>();
const fx::PluginDescriptor gamNakedCosmeticsDescriptor = describeBook<kGamNakedCosmetics>();
const fx::PluginDescriptor lGelsDescriptor = describeBook<kLGels>();
const fx::PluginDescriptor lightBalancingDescriptor = describeBook<kLightBalancing>();
const fx::PluginDescriptor photoFiltersDescriptor = describeBook<kPhotoFilters>();
const fx::PluginDescriptor roscoCalcolorDescriptor = describeBook<kRoscoCalcolor>();
const fx::PluginDescriptor roscoCinegelDescriptor = describeBook<kRoscoCinegel>();
const fx::PluginDescriptor roscoCineluxDescriptor = describeBook<kRoscoCinelux>();
const fx::PluginDescriptor roscoVelaquinDescriptor = describeBook<kRoscoVelaquin>();
const fx::PluginDescriptor colorCompensatingDescriptor = describeBook<kColorCompensating>();
const fx::PluginDescriptor colorConversionDescriptor = describeBook<kColorConversion>();
