// What a photographer sees first: every preset of the shipped catalogue rendered on the
// photographs of the shared data (small, in one process) and on flat greys, and held to a table
// of rules. Presets that preset catalogues build in series are judged by an even sample. Where a
// filter or a preset's name asks for what a rule forbids, the exception stands in the table below
// with its reason; a preset added later is held to the same rules by being in the catalogue.

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effectkit/plugin.h"
#include "effects/registrations.h"
#include "pellux/effectMgr.h"
#include "pellux/filterMgr.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"
#include "tests/pellux/shippedModel.h"
#include "tests/pellux/testGlobals.h"
#include "tests/support/effectHarness.h"
#include "tests/support/memoryHandlers.h"
#include "tests/support/modelHarness.h"
#include "tests/support/pictures.h"
#include "tests/support/qtApp.h"

namespace {

// Small enough for the whole catalogue to render in seconds, large enough for a face or a sky.
constexpr int kPhotoWidth = 96;
// A filter's catalogue-built series is rendered whole up to this many presets (a film stock
// list, a range of amounts); a longer one (a swatch book) by an even sample of as many.
constexpr int kSeriesSample = 32;

// ---------------------------------------------------------------------------------------------
// The pictures

fx::PixelBufferPtr fromImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return vtest::makePicture(rgb.width(), rgb.height(), 1, [&](int x, int y, int c) {
        const QRgb p = rgb.pixel(x, y);
        switch (c) {
            case 0:
                return qBlue(p);
            case 1:
                return qGreen(p);
            case 2:
                return qRed(p);
            default:
                return 255;
        }
    });
}

struct Photo {
    std::string name;
    fx::PixelBufferPtr pixels;
};

std::vector<Photo> loadPhotos() {
    std::vector<Photo> photos;
    const QDir dir(QStringLiteral(SHARED_DATA_DIR "/photos"));
    for (const QFileInfo& info : dir.entryInfoList({"*.png", "*.jpg"}, QDir::Files, QDir::Name)) {
        const QImage image(info.filePath());
        if (image.isNull()) continue;
        photos.push_back({info.fileName().toStdString(),
                          fromImage(image.scaledToWidth(kPhotoWidth, Qt::SmoothTransformation))});
    }
    return photos;
}

// Thirty-two flat greys from black to white, one picture each: what the effect does to each tone,
// whatever it does to edges and places (a blur, a vignette or a grad weighs every grey alike).
constexpr int kLevels = 32, kFlatSize = 16;
constexpr int greyOf(int level) {
    return level * 255 / (kLevels - 1);
}
std::vector<fx::PixelBufferPtr> makeGreys() {
    std::vector<fx::PixelBufferPtr> greys;
    for (int level = 0; level < kLevels; ++level)
        greys.push_back(vtest::makePicture(kFlatSize, kFlatSize, 1, [=](int, int, int c) {
            return c == 3 ? 255 : greyOf(level);
        }));
    return greys;
}

double luma(const fx::PixelBuffer& b, int x, int y) {
    return 0.299 * vtest::sample(b, x, y, 2) + 0.587 * vtest::sample(b, x, y, 1) +
           0.114 * vtest::sample(b, x, y, 0);
}

double meanLuma(const fx::PixelBuffer& b) {
    double sum = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) sum += luma(b, x, y);
    return sum / (double(b.width) * b.height);
}

// ---------------------------------------------------------------------------------------------
// One preset's renders and what they show

struct Look {
    QString filter;
    QString preset;
    std::vector<fx::PixelBufferPtr> renders;  // one per photograph
    double warmShift = 0;                     // mean change of warmth(), over the photographs
    double redMinusBlue = 0;                  // mean change of red minus blue, in levels
    double newWhite = 0, newBlack = 0;        // the largest share of a photograph's pixels
    std::string whitest, blackest;            // which photograph that was
    std::array<double, kLevels> ramp{};       // the mean luma of each flat grey rendered
};

bool isPure(const fx::PixelBuffer& b, int x, int y, int level) {
    return vtest::sample(b, x, y, 0) == level && vtest::sample(b, x, y, 1) == level &&
           vtest::sample(b, x, y, 2) == level;
}

// A tone within 16 levels of white or black counts as clipped already: turned pure it has not
// lost what it showed.
constexpr double kNearClip = 16;

// The mean of red minus blue, over the mean luma: how warm a picture looks, whatever its
// brightness (a warm filter that also darkens is still warm).
double warmth(const fx::PixelBuffer& b) {
    double redMinusBlue = 0, light = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            redMinusBlue += vtest::sample(b, x, y, 2) - vtest::sample(b, x, y, 0);
            light += luma(b, x, y);
        }
    return redMinusBlue / std::max(light, 1.0);
}

void measure(Look& look, const std::vector<Photo>& photos) {
    double shift = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
        const fx::PixelBuffer& in = *photos[i].pixels;
        const fx::PixelBuffer& out = *look.renders[i];
        int white = 0, black = 0;
        double redMinusBlue = 0;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                redMinusBlue += (vtest::sample(out, x, y, 2) - vtest::sample(out, x, y, 0)) -
                                (vtest::sample(in, x, y, 2) - vtest::sample(in, x, y, 0));
                const double before = luma(in, x, y);
                white += isPure(out, x, y, 255) && before < 255 - kNearClip;
                black += isPure(out, x, y, 0) && before > kNearClip;
            }
        const double pixels = double(in.width) * in.height;
        shift += warmth(out) - warmth(in);
        look.redMinusBlue += redMinusBlue / pixels / double(photos.size());
        if (white / pixels > look.newWhite) {
            look.newWhite = white / pixels;
            look.whitest = photos[i].name;
        }
        if (black / pixels > look.newBlack) {
            look.newBlack = black / pixels;
            look.blackest = photos[i].name;
        }
    }
    look.warmShift = shift / double(photos.size());
}

// The names of the presets that filters.xml writes out, by filter.
QMap<QString, QSet<QString>> writtenPresets() {
    QMap<QString, QSet<QString>> names;
    QFile file(QStringLiteral(VORLIX_BUILT_DATA_DIR "/filters.xml"));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) return names;
    for (QDomElement f = doc.documentElement().firstChildElement("filter"); !f.isNull();
         f = f.nextSiblingElement("filter"))
        for (QDomElement p = f.firstChildElement("preset"); !p.isNull();
             p = p.nextSiblingElement("preset"))
            names[f.attribute("name")].insert(p.attribute("name"));
    return names;
}

// Every written preset, and an even sample of the series that preset catalogues build.
QList<PresetPtr> judgedPresets(const FilterPtr& filter, const QSet<QString>& written) {
    QList<PresetPtr> judged, series;
    for (const PresetPtr& p : filter->presets())
        (written.contains(p->name()) ? judged : series).append(p);
    if (series.size() <= kSeriesSample) return judged + series;
    for (int i = 0; i < kSeriesSample; ++i)
        judged.append(series[i * (series.size() - 1) / (kSeriesSample - 1)]);
    return judged;
}

// ---------------------------------------------------------------------------------------------
// Exceptions: a filter (and one preset of it, or all when empty) that a rule does not hold for,
// and why.

struct Exception {
    const char* rule;
    const char* filter;
    const char* preset;  // "" for every preset of the filter
    const char* reason;
};

const Exception kExceptions[] = {
    {"pure white", "X-Ray", "", "a negative: the dark parts of a photograph turn white"},
    {"pure black", "X-Ray", "", "a negative: the bright parts of a photograph turn black"},
    {"grey ramp order", "X-Ray", "", "a negative reverses the tones by design"},
    {"pure white", "Pencil", "", "a drawing on white paper: the flat areas turn white"},
    {"grey ramp order", "Pencil", "", "edges drawn dark on paper: tone is not kept"},
    {"pure white", "Overexpose", "Light Leak", "a leak of light burns the film it reaches"},
    {"pure white", "Overexpose", "Camera Start",
     "the flare of a film camera starting burns the first frames"},
    {"pure white", "Overexpose", "Burnt Frame", "the name says the frame burns out"},
    {"pure black", "Day for Night", "", "a night scene: the shadows go to black"},
    {"pure black", "Lens Distortion", "",
     "bending the frame as a lens does leaves the corners it leaves empty"},
    {"pure white", "F-Stop", "Open Up One Stop",
     "a stop more light: a bright portrait's light tones clip as they would on film"},
    {"pure white", "Printer Points", "Print One Stop Lighter",
     "a stop more light: a bright portrait's light tones clip as they would on film"},
    {"presets differ", "GamColor CineFilters", "1549 1/2 CTO",
     "the swatch book lists one transmission as 1549 and as 1570 MT2"},
    {"presets differ", "Rosco Cinegel", "R3411 Sun 3/4 CTO",
     "the swatch book lists one transmission as R3411 and as R3401 Sun 85"},
    {"warm or cool", "GamColor", "190 Cold Pink", "a gel's name: a pink, warm as pinks are"},
    {"warm or cool", "Light", "190 Cold Pink", "a gel's name: a pink, warm as pinks are"},
    {"warm or cool", "ReLight", "190 Cold Pink", "a gel's name: a pink, warm as pinks are"},
    {"changes the picture", "Enhancing", "Lush Greens",
     "it boosts greens alone, and none of the photographs holds a green"},
    {"changes the picture", "Blur", "Gaussian 4",
     "4 thousandths of the height: below a pixel on the small photographs"},
};

bool excused(const char* rule, const Look& look) {
    for (const Exception& e : kExceptions)
        if (QLatin1String(e.rule) == QLatin1String(rule) &&
            look.filter == QLatin1String(e.filter) &&
            (!*e.preset || look.preset == QLatin1String(e.preset)))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The main controls of a filter, which its presets must between them move away from their
// defaults: the first slider it shows (its strength, size or amount), unless this table names
// them: a swatch book's swatch, a star's spokes, the tone a reflector lights, a grad's direction,
// a process or a mode.

struct MainControls {
    const char* filter;
    std::vector<const char*> ids;
};

const MainControls kMainControls[] = {
    {"Vari-Star", {"VariStar.brightness", "VariStar.spokes", "VariStar.radius1"}},
    {"Gold Reflector", {"GoldReflector.brightness", "GoldReflector.position"}},
    {"Silver Reflector", {"SilverReflector.brightness", "SilverReflector.position"}},
    {"ND Grad", {"NDGrad.preset", "NDGrad.dir"}},
    {"Old Photo", {"OldPhoto.preset"}},
    {"Cross Processing", {"CrossProcessing.mode", "CrossProcessing.amount"}},
    {"Color Grad", {"ColorGrad.presets"}},
    {"Strip Grad", {"StripGrad.presets"}},
    {"Dual Grad", {"DualGrad.color1presets"}},
    {"Color Compensating", {"ColorCompensating.presets"}},
    {"Color Conversion", {"ColorConversion.presets"}},
    {"GamColor", {"GamColor.presets"}},
    {"GamColor CineFilters", {"GamCineFilters.presets"}},
    {"GamColor Naked Cosmetics", {"GamNakedCosmetics.presets"}},
    {"Gels", {"LGels.presets"}},
    {"Light Balancing", {"LightBalancing.presets"}},
    {"Photographic Filters", {"PhotoFilters.presets"}},
    {"Rosco Calcolor", {"RoscoCalcolor.presets"}},
    {"Rosco Cinegel", {"RoscoCinegel.presets"}},
    {"Rosco Cinelux", {"RoscoCinelux.presets"}},
    {"Rosco Velaquin Selection", {"RoscoVelaquin.presets"}},
    {"Mono Tint", {"MonoTint.gelColor", "MonoTint.gelOpacity"}},
    {"Night Vision", {"NightVision.GrainAmount", "NightVision.glowBrightness"}},
    {"Nimbra", {"Nimbra.use"}},
    {"Telecine", {"Telecine.masterMasterSat"}},
    {"X-Ray", {"XRay.filter", "XRay.contrast", "XRay.opacity"}},
};

// ---------------------------------------------------------------------------------------------
// The rules. Each looks at one filter's judged presets and names what fails.

struct FilterLooks {
    FilterPtr filter;
    EffectPtr prototype;
    std::vector<Look> looks;
};

using Failures = std::vector<std::string>;

std::string nameOf(const Look& look) {
    return (look.filter + " / " + look.preset).toStdString();
}

bool sameRenders(const Look& a, const Look& b) {
    for (size_t i = 0; i < a.renders.size(); ++i)
        if (vtest::maxDifference(*a.renders[i], *b.renders[i]) != 0) return false;
    return true;
}

// Whole words of a preset's name, without regard to case.
bool nameSays(const Look& look, const char* pattern) {
    return look.preset.contains(
        QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QLatin1String(pattern)),
                           QRegularExpression::CaseInsensitiveOption));
}

// The first slider a filter shows: its strength, size or amount.
const Parameter* firstRange(const Effect& effect) {
    for (int i = 1; i < effect.parameterCount(); ++i)
        if (const Parameter* p = effect.parameter(i);
            p && p->type() == fx::ParamRange && !p->isHidden())
            return p;
    return nullptr;
}

struct Rule {
    const char* name;
    std::function<void(const FilterLooks&, const std::vector<Photo>&, Failures&)> check;
};

const Rule kRules[] = {
    {"changes the picture",
     [](const FilterLooks& f, const std::vector<Photo>& photos, Failures& out) {
         for (const Look& look : f.looks) {
             bool changed = false;
             for (size_t i = 0; i < photos.size(); ++i)
                 changed |= vtest::maxDifference(*photos[i].pixels, *look.renders[i]) != 0;
             if (!changed && !excused("changes the picture", look))
                 out.push_back(nameOf(look) + " leaves every photograph as it was");
         }
     }},
    {"presets differ",
     [](const FilterLooks& f, const std::vector<Photo>&, Failures& out) {
         for (size_t a = 0; a < f.looks.size(); ++a)
             for (size_t b = a + 1; b < f.looks.size(); ++b)
                 if (sameRenders(f.looks[a], f.looks[b]) && !excused("presets differ", f.looks[a]))
                     out.push_back(nameOf(f.looks[a]) + " renders as \"" +
                                   f.looks[b].preset.toStdString() + "\"");
     }},
    {"warm or cool",
     [](const FilterLooks& f, const std::vector<Photo>&, Failures& out) {
         // At least a level of red minus blue, or 1 % of the mean light (a warm filter that also
         // darkens is still warm): a name that says so is meant to be seen. Names that also
         // name a colour of the other side (blue and amber) are judged by neither.
         for (const Look& look : f.looks) {
             if (excused("warm or cool", look)) continue;
             const bool warm = nameSays(look, "warm|warmer|warmth|golden|amber");
             const bool cool = nameSays(look, "cool|cooler|cold|icy");
             const bool warmColour = warm || nameSays(look, "orange|red|straw|tobacco");
             const bool coolColour = cool || nameSays(look, "blue|teal|cyan");
             const auto shift = [&] {
                 return std::to_string(look.redMinusBlue) + " levels, " +
                        std::to_string(100 * look.warmShift) + " % of the light";
             };
             if (warm && !coolColour && look.redMinusBlue < 1 && look.warmShift < 0.01)
                 out.push_back(nameOf(look) + " moves red minus blue by " + shift() +
                               ": not warmer");
             if (cool && !warmColour && look.redMinusBlue > -1 && look.warmShift > -0.01)
                 out.push_back(nameOf(look) + " moves red minus blue by " + shift() +
                               ": not cooler");
         }
     }},
    {"pure white",
     [](const FilterLooks& f, const std::vector<Photo>&, Failures& out) {
         for (const Look& look : f.looks)
             if (look.newWhite > 0.10 && !excused("pure white", look))
                 out.push_back(nameOf(look) + " turns " + std::to_string(100 * look.newWhite) +
                               " % of " + look.whitest + " pure white");
     }},
    {"pure black",
     [](const FilterLooks& f, const std::vector<Photo>&, Failures& out) {
         for (const Look& look : f.looks)
             if (look.newBlack > 0.10 && !excused("pure black", look))
                 out.push_back(nameOf(look) + " turns " + std::to_string(100 * look.newBlack) +
                               " % of " + look.blackest + " pure black");
     }},
    {"grey ramp order",
     [](const FilterLooks& f, const std::vector<Photo>&, Failures& out) {
         // Each grey no darker than any darker grey: a tone above another stays above it,
         // within a level of rounding and grain.
         for (const Look& look : f.looks) {
             if (excused("grey ramp order", look)) continue;
             double highest = look.ramp[0];
             for (int i = 1; i < kLevels; ++i) {
                 if (look.ramp[size_t(i)] < highest - 1.0) {
                     out.push_back(nameOf(look) + " renders grey " + std::to_string(greyOf(i)) +
                                   " at " + std::to_string(look.ramp[size_t(i)]) +
                                   ", darker than a darker grey at " + std::to_string(highest));
                     break;
                 }
                 highest = std::max(highest, look.ramp[size_t(i)]);
             }
         }
     }},
    {"main controls",
     [](const FilterLooks& f, const std::vector<Photo>&, Failures& out) {
         QStringList ids;
         for (const MainControls& m : kMainControls)
             if (f.filter->name() == QLatin1String(m.filter))
                 for (const char* id : m.ids) ids.append(QLatin1String(id));
         if (ids.isEmpty())
             if (const Parameter* first = firstRange(*f.prototype)) ids.append(first->id());
         for (const QString& id : ids) {
             const Parameter* p = f.prototype->parameter(id);
             if (!p) {
                 out.push_back(f.filter->name().toStdString() + " has no control " +
                               id.toStdString());
                 continue;
             }
             bool moved = false;
             for (const PresetPtr& preset : f.filter->presets()) {
                 const auto it = preset->values().constFind(id);
                 moved |= it != preset->values().cend() &&
                          !valueText::same(p->normalized(it.value()), p->defaultValue());
             }
             if (!moved)
                 out.push_back(f.filter->name().toStdString() + ": no preset moves " +
                               id.toStdString() + " away from its default");
         }
     }},
};

// ---------------------------------------------------------------------------------------------

class PresetLooks : public testing::TestWithParam<const Rule*> {
protected:
    static void SetUpTestSuite() {
        vtest::useTestFolders();
        static int argc = 1;
        static char name[] = "preset_looks_tests";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
        model = new ShippedModel;
        photos = new std::vector<Photo>(loadPhotos());
        filters = new std::vector<FilterLooks>;
        const std::vector<fx::PixelBufferPtr> greys = makeGreys();
        const QMap<QString, QSet<QString>> written = writtenPresets();
        for (const FilterPtr& filter : model->filters->filters()) {
            FilterLooks f{filter, model->effects->effect(filter->effectId()), {}};
            for (const PresetPtr& preset : judgedPresets(filter, written.value(filter->name()))) {
                const EffectRef chosen = model->effects->createEffect(preset);
                if (!chosen.effect) continue;
                vtest::EffectRenderer renderer(chosen.effect);
                Look look{filter->name(), preset->name(), {}, 0, 0, 0, 0, {}, {}, {}};
                for (const Photo& photo : *photos)
                    look.renders.push_back(vtest::renderWhole(renderer, *photo.pixels));
                for (int i = 0; i < kLevels; ++i)
                    look.ramp[size_t(i)] =
                        meanLuma(*vtest::renderWhole(renderer, *greys[size_t(i)]));
                measure(look, *photos);
                f.looks.push_back(std::move(look));
            }
            filters->push_back(std::move(f));
        }
    }
    static void TearDownTestSuite() {
        delete filters;
        delete photos;
        delete model;
        delete app;
    }

    static QGuiApplication* app;
    static ShippedModel* model;
    static std::vector<Photo>* photos;
    static std::vector<FilterLooks>* filters;
};

QGuiApplication* PresetLooks::app = nullptr;
ShippedModel* PresetLooks::model = nullptr;
std::vector<Photo>* PresetLooks::photos = nullptr;
std::vector<FilterLooks>* PresetLooks::filters = nullptr;

TEST_P(PresetLooks, HoldForEveryFilter) {
    ASSERT_GE(photos->size(), 4u) << "the photographs of " SHARED_DATA_DIR "/photos";
    ASSERT_GE(filters->size(), 85u);
    Failures failures;
    for (const FilterLooks& f : *filters) GetParam()->check(f, *photos, failures);
    std::string all;
    for (const std::string& s : failures) all += "\n  " + s;
    EXPECT_TRUE(failures.empty()) << failures.size() << " presets break \"" << GetParam()->name
                                  << "\":" << all;
}

std::string ruleName(const testing::TestParamInfo<const Rule*>& info) {
    std::string s = info.param->name;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

std::vector<const Rule*> allRules() {
    std::vector<const Rule*> rules;
    for (const Rule& r : kRules) rules.push_back(&r);
    return rules;
}

INSTANTIATE_TEST_SUITE_P(Rules, PresetLooks, testing::ValuesIn(allRules()), ruleName);

// The exceptions name filters and presets that exist, so that none outlives what it excuses.
TEST(PresetLooksTable, ExceptionsAndMainControlsNameWhatShips) {
    vtest::useTestFolders();
    int argc = 1;
    char name[] = "preset_looks_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const ShippedModel model;
    QSet<QString> rules;
    for (const Rule& r : kRules) rules.insert(QLatin1String(r.name));
    for (const Exception& e : kExceptions) {
        SCOPED_TRACE(std::string(e.rule) + " / " + e.filter + " / " + e.preset);
        EXPECT_TRUE(rules.contains(QLatin1String(e.rule)));
        EXPECT_TRUE(*e.reason);
        const FilterPtr f = model.filters->filter(QLatin1String(e.filter));
        ASSERT_TRUE(f);
        if (!*e.preset) continue;
        bool found = false;
        for (const PresetPtr& p : f->presets()) found |= p->name() == QLatin1String(e.preset);
        EXPECT_TRUE(found);
    }
    for (const MainControls& m : kMainControls)
        EXPECT_TRUE(model.filters->filter(QLatin1String(m.filter))) << m.filter;
}

}  // namespace
