#include "pellux/filterMgr.h"

#include <QColor>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "pellux/atomicFile.h"
#include "pellux/effectMgr.h"
#include "pellux/globals.h"
#include "pellux/listParameter.h"
#include "pellux/messages.h"
#include "pellux/parameter.h"
#include "pellux/preset.h"
#include "pellux/presetRange.h"
#include "pellux/valueText.h"
#include "pellux/xmlText.h"

namespace {

const QString kFilters = QStringLiteral("filters");
const QString kFilter = QStringLiteral("filter");
const QString kEffect = QStringLiteral("effect");
const QString kPreset = QStringLiteral("preset");
const QString kParameter = QStringLiteral("parameter");
const QString kName = QStringLiteral("name");
const QString kCategory = QStringLiteral("category");
const QString kHelp = QStringLiteral("help");
const QString kDefault = QStringLiteral("default");
const QString kId = QStringLiteral("id");
const QString kPresets = QStringLiteral("presets");
const QString kPresetBuilder = QStringLiteral("presetBuilder");
const QString kValue = QStringLiteral("value");
const QString kValues = QStringLiteral("values");
const QString kRange = QStringLiteral("range");

QString dataFilePath(const QString& relative) {
    const Globals* globals = Globals::instance();
    return globals ? globals->dataFilePath(relative) : Globals::defaultDataFilePath(relative);
}

// The effect id of a "filter" element: its attribute, or a child element's text when the
// attribute is absent or empty.
QString effectIdOf(const QDomElement& element) {
    const QString id = element.attribute(kEffect);
    if (!id.isEmpty()) return id;
    const QDomElement child = element.firstChildElement(kEffect);
    return child.isNull() ? QString() : child.text().trimmed();
}

PresetPtr readPreset(const QDomElement& element, const Filter& filter) {
    QString name = element.attribute(kName);
    if (name.isEmpty()) name = filter.name();
    PresetPtr preset(new Preset(name, filter.effectId(), filter.name()));
    for (QDomElement p = element.firstChildElement(kParameter); !p.isNull();
         p = p.nextSiblingElement(kParameter)) {
        // A value without an id names no parameter; kept, it would only travel along.
        const QString id = p.attribute(kId);
        if (!id.isEmpty()) preset->setValue(id, p.text());
    }
    return preset;
}

// Whether the effect of a "filter" element is registered.
bool isKnownEffect(const QDomElement& element) {
    const EffectMgr* effects = EffectMgr::instance();
    return effects && effects->effect(effectIdOf(element));
}

// The filter of one "filter" element of a known effect; null when it has no name.
FilterPtr readFilter(const QDomElement& element) {
    const QString name = element.attribute(kName);
    const QString effectId = effectIdOf(element);
    // A nameless filter could not be told apart in the browser, and every preset without a
    // filter name would be taken for one of its own.
    if (name.isEmpty()) return FilterPtr();
    FilterPtr filter(new Filter(name, element.attribute(kCategory), effectId));
    filter->setHelp(element.attribute(kHelp));
    for (QDomElement p = element.firstChildElement(kPreset); !p.isNull();
         p = p.nextSiblingElement(kPreset)) {
        const bool makeDefault = p.attribute(kDefault, QStringLiteral("0")).toInt() == 1;
        filter->addPreset(readPreset(p, *filter), makeDefault);
    }
    if (filter->presets().isEmpty())
        filter->setDefaultPreset(PresetPtr(new Preset(name, effectId, name)));
    return filter;
}

QDomElement presetElement(QDomDocument& document, const PresetPtr& preset, bool isDefault) {
    QDomElement element = document.createElement(kPreset);
    element.setAttribute(kName, preset->name());
    if (isDefault) element.setAttribute(kDefault, QStringLiteral("1"));
    const QMap<QString, QVariant>& values = preset->values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QDomElement parameter = document.createElement(kParameter);
        parameter.setAttribute(kId, it.key());
        // The one text form of values: points and byte blocks come back as they went.
        parameter.appendChild(document.createTextNode(valueText::toText(it.value())));
        element.appendChild(parameter);
    }
    return element;
}

// The prototype effect of the filter, which knows the parameters its presets may name.
EffectPtr prototypeOf(const Filter& filter) {
    const EffectMgr* effects = EffectMgr::instance();
    return effects ? effects->effect(filter.effectId()) : EffectPtr();
}

// A finite number from catalogue text; false for anything else.
bool readNumber(const QString& text, double& out) {
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(out);
}

// An end of a "range": text that is no number reads as 0, as everywhere in the catalogues;
// false for infinities and NaN.
bool readRangeEnd(const QString& text, double& out) {
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    if (!ok) out = 0;
    return std::isfinite(out);
}

// The step count of a "range": a decimal integer, 0 when it is none. A count too large for an
// int stays too large, rather than wrapping into a small one.
int readSteps(const QString& text) {
    bool ok = false;
    const int steps = text.trimmed().toInt(&ok);
    if (ok) return steps;
    const double wide = text.trimmed().toDouble(&ok);
    return ok && wide > FilterMgr::kMaxRangeSteps && wide == std::floor(wide)
               ? FilterMgr::kMaxRangeSteps + 1
               : 0;
}

// The value one line of a preset file gives a parameter; invalid when the text does not fit
// the parameter's type.
QVariant lineValue(const Parameter& parameter, const QString& text) {
    switch (parameter.type()) {
        case fx::ParamRange: {
            double v;
            return readNumber(text, v) ? QVariant(v) : QVariant();
        }
        case fx::ParamToggle:
            return QVariant(text == QLatin1String("1"));
        case fx::ParamList: {
            const auto* list = dynamic_cast<const ListParameter*>(&parameter);
            bool ok = false;
            const int index = text.toInt(&ok);
            if (!list || !ok || index < 0 || index >= list->count()) return QVariant();
            return list->itemName(index);
        }
        case fx::ParamColor: {
            // "(r,g,b)" with fractions from 0 to 1.
            const QStringList parts =
                text.mid(1, std::max<qsizetype>(0, text.size() - 2)).split(QLatin1Char(','));
            if (text.size() < 2 || parts.size() != 3) return QVariant();
            double rgb[3];
            for (int i = 0; i < 3; ++i) {
                if (!readNumber(parts[i], rgb[i])) return QVariant();
                rgb[i] = std::clamp(rgb[i], 0.0, 1.0);
            }
            return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f);
        }
        default:
            return QVariant();
    }
}

// Whether the parameter can take the catalogue text at all.
bool accepts(const Parameter& parameter, const QString& text) {
    return parameter.normalized(text).isValid();
}

}  // namespace

FilterMgr::FilterMgr() : Singleton<FilterMgr>(this) {
    if (!loadUserFilters()) loadFactoryFilters();
    // What was just read is the catalogue as it stands on disk: nothing to save yet.
    changeCount_ = 0;
}

void FilterMgr::loadFactoryFilters() {
    loadFilters(dataFilePath(QStringLiteral("data/filters.xml")));
    // The preset catalogues attach presets to the filters just read.
    const QDir presets(dataFilePath(QStringLiteral("data/presets")));
    const QFileInfoList files = presets.entryInfoList(
        {QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) loadPresets(file.filePath());
}

void FilterMgr::reloadFactoryFilters() {
    categories_.clear();
    filters_.clear();
    unknownFilters_.clear();
    loadFactoryFilters();
    changeCount_ = 0;
    emit reloaded();
}

FilterMgr::~FilterMgr() = default;

FilterPtr FilterMgr::filter(const QString& name) const {
    return filters_.value(name);
}

FilterPtr FilterMgr::filter(const PresetPtr& preset) const {
    return preset ? filter(preset->filterName()) : FilterPtr();
}

bool FilterMgr::addFilter(const FilterPtr& filter) {
    if (!filter || filters_.contains(filter->name())) return false;
    filters_.insert(filter->name(), filter);
    categories_[filter->category()].append(filter);
    return true;
}

bool FilterMgr::hasUserFilters() const {
    return QFileInfo::exists(userFiltersPath());
}

QString FilterMgr::userFiltersPath() {
    return Globals::userDataDir() + QStringLiteral("/filters.xml");
}

bool FilterMgr::loadFilters(const QString& path) {
    QString problem;
    bool parseError = false;
    if (readFilters(path, false, problem, parseError)) return true;
    if (parseError)
        Messages::critical(tr("Could not read filters file '%1'.\n%2").arg(path, problem));
    return false;
}

bool FilterMgr::loadUserFilters() {
    const QString path = userFiltersPath();
    const QFileInfo info(path);
    // No file is the usual case; a folder in its place is nothing of ours to move.
    if (!info.exists() || info.isDir()) return false;
    QString problem;
    bool parseError = false;
    if (readFilters(path, true, problem, parseError)) return true;
    setAsideUserFilters(problem);
    return false;
}

bool FilterMgr::readFilters(const QString& path, bool keepUnknown, QString& problem,
                            bool& parseError) {
    parseError = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problem = tr("It cannot be opened: %1").arg(file.errorString());
        return false;
    }
    QDomDocument document;
    QString error;
    int line = 0, column = 0;
    if (!xmlText::parse(file.readAll(), document, &error, &line, &column)) {
        // The message format ends the parser's sentence itself.
        if (error.endsWith(QLatin1Char('.'))) error.chop(1);
        problem = tr("%1.\nLine: %2  Column: %3")
                      .arg(error, QString::number(line), QString::number(column));
        parseError = true;
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != kFilters) {
        problem = tr("Its root element is \"%1\", not \"%2\".").arg(root.tagName(), kFilters);
        return false;
    }

    QList<FilterPtr> read;
    QDomDocument unknown;
    QDomElement unknownRoot = unknown.createElement(kFilters);
    unknown.appendChild(unknownRoot);
    for (QDomElement e = root.firstChildElement(kFilter); !e.isNull();
         e = e.nextSiblingElement(kFilter)) {
        if (!isKnownEffect(e)) {
            // Another version's filter: this one cannot show it, but it is the user's.
            if (keepUnknown) unknownRoot.appendChild(unknown.importNode(e, true));
        } else if (FilterPtr f = readFilter(e)) {
            read.append(f);
        }
    }
    // A catalogue without a single filter is no catalogue: the shipped one is read instead of
    // leaving the user without filters. One whose filters are all of effects this version lacks
    // (a later version's) is the user's all the same: it reads, with nothing for this version,
    // stays where it is, and its filters go back as they were read.
    if (read.isEmpty() && !unknownRoot.hasChildNodes()) {
        problem = tr("It holds no filter of an effect that this version has.");
        return false;
    }
    for (const FilterPtr& f : read) addFilter(f);
    if (unknownRoot.hasChildNodes()) unknownFilters_ = unknown;
    return true;
}

void FilterMgr::setAsideUserFilters(const QString& problem) {
    const QString path = userFiltersPath();
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged"));
    QString target;
    // QFile::rename never replaces a file: an earlier damaged copy stays as it is.
    for (int n = 1; n <= 1000 && target.isEmpty(); ++n) {
        const QString candidate =
            n == 1 ? stem + QStringLiteral(".xml") : QStringLiteral("%1-%2.xml").arg(stem).arg(n);
        if (!QFileInfo::exists(candidate) && QFile::rename(path, candidate)) target = candidate;
    }
    const QString head = tr("Could not read user filters file '%1'.\n%2").arg(path, problem);
    if (!target.isEmpty()) {
        setAsidePath_ = target;
        Messages::critical(tr("%1\nIt was kept as '%2'; the shipped filters are shown instead.")
                               .arg(head, target));
        return;
    }
    userFileHeld_ = true;
    Messages::critical(tr("%1\nIt could not be set aside, so preset changes will not be saved "
                          "over it; the shipped filters are shown instead.")
                           .arg(head));
}

QByteArray FilterMgr::toXml() {
    QDomDocument document(kFilters);
    QDomElement root = document.createElement(kFilters);
    document.appendChild(root);
    for (const FilterPtr& filter : std::as_const(filters_)) {
        QDomElement element = document.createElement(kFilter);
        element.setAttribute(kName, filter->name());
        element.setAttribute(kCategory, filter->category());
        element.setAttribute(kEffect, filter->effectId());
        element.setAttribute(kHelp, filter->helpTopic());
        const PresetPtr defaultPreset = filter->defaultPreset();
        for (const PresetPtr& preset : filter->presets())
            element.appendChild(presetElement(document, preset, preset == defaultPreset));
        root.appendChild(element);
    }
    // Filters of effects that this version lacks go back as they were read.
    const QDomElement unknown = unknownFilters_.documentElement();
    for (QDomElement e = unknown.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        root.appendChild(document.importNode(e, true));
    return document.toByteArray(1);
}

bool FilterMgr::saveUserFilters() {
    const QString path = userFiltersPath();
    if (userFileHeld_ && QFileInfo::exists(path)) {
        Messages::critical(tr("Could not save user filters file '%1'.\nThe file could not be read "
                              "and is kept as it is; move it away to save preset changes.")
                               .arg(path));
        return false;
    }
    QString error;
    if (writeFileAtomically(path, toXml(), &error)) return true;
    Messages::critical(tr("Could not save user filters file '%1'.\n%2").arg(path, error));
    return false;
}

bool FilterMgr::restoreFactoryDefaults() {
    QFile file(userFiltersPath());
    if (file.exists() && !file.remove()) {
        Messages::critical(tr("Could not delete user filters file '%1'.\n%2")
                               .arg(file.fileName(), file.errorString()));
        return false;
    }
    userFileHeld_ = false;
    changeCount_ = 0;
    return true;
}

void FilterMgr::loadPresets(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QDomDocument document;
    if (!xmlText::parse(file.readAll(), document)) return;
    const QDomElement root = document.documentElement();
    if (root.tagName() != kPresets) return;
    const QString folder = QFileInfo(path).absolutePath();
    presetsLeft_ = kMaxCataloguePresets;
    for (QDomElement builder = root.firstChildElement(kPresetBuilder); !builder.isNull();
         builder = builder.nextSiblingElement(kPresetBuilder))
        readBuilder(builder, folder);
    presetsLeft_ = -1;
}

bool FilterMgr::mayAdd(int count) {
    if (presetsLeft_ < 0) return true;
    if (count > presetsLeft_) return false;
    presetsLeft_ -= count;
    return true;
}

void FilterMgr::readBuilder(const QDomElement& builder, const QString& catalogueFolder) {
    const FilterPtr target = filter(builder.attribute(kFilter));
    if (!target) return;
    const QString dir = builder.attribute(QStringLiteral("dir"));
    const QString pattern = builder.attribute(QStringLiteral("pattern"));
    if (!dir.isEmpty() || !pattern.isEmpty()) {
        const QString folder = dir.isEmpty() || QDir::isAbsolutePath(dir)
                                   ? (dir.isEmpty() ? catalogueFolder : dir)
                                   : QDir(catalogueFolder).filePath(dir);
        loadPresetDir(target, folder, pattern);
        return;
    }
    const EffectPtr prototype = prototypeOf(*target);
    if (!prototype) return;

    QMap<QString, QString> fixedValues;
    QList<PresetRange> ranges;
    for (QDomElement p = builder.firstChildElement(kParameter); !p.isNull();
         p = p.nextSiblingElement(kParameter)) {
        const QString id = p.attribute(kId);
        // Presets for a parameter the effect does not have would only repeat its defaults.
        const Parameter* parameter = prototype->parameter(id);
        if (!parameter) continue;
        for (QDomElement e = p.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == kValue) {
                if (accepts(*parameter, e.text())) fixedValues.insert(id, e.text());
            } else if (tag == kValues) {
                readValues(e, target, *parameter, fixedValues);
            } else if (tag == kRange) {
                ranges.append(PresetRange{id, e.attribute(QStringLiteral("start")),
                                          e.attribute(QStringLiteral("end")),
                                          readSteps(e.attribute(QStringLiteral("steps")))});
            }
        }
    }
    for (const PresetRange& range : std::as_const(ranges))
        if (const Parameter* parameter = prototype->parameter(range.id))
            buildRangePresets(target, parameter, range.start, range.end, range.steps, fixedValues);
}

void FilterMgr::readValues(const QDomElement& values, const FilterPtr& target,
                           const Parameter& parameter, const QMap<QString, QString>& fixedValues) {
    const bool firstIsCustom = values.attribute(QStringLiteral("custom")) == QLatin1String("0");
    const QString prefix = values.attribute(QStringLiteral("prefix"));
    const QString suffix = values.attribute(QStringLiteral("suffix"));
    int index = 0;
    for (QDomElement v = values.firstChildElement(kValue); !v.isNull();
         v = v.nextSiblingElement(kValue), ++index) {
        const QString text = v.text();
        // The first entry of a custom list keeps the parameter as the user left it.
        const bool setsValue = !(index == 0 && firstIsCustom);
        if (setsValue && !accepts(parameter, text)) continue;
        if (!mayAdd(1)) return;
        // The filter's effect, never the builder's attribute: a preset for another (or no)
        // effect would not apply to the filter it is listed under.
        PresetPtr preset(new Preset(prefix + text + suffix, target->effectId(), target->name()));
        if (setsValue) preset->setValue(parameter.id(), text);
        for (auto it = fixedValues.cbegin(); it != fixedValues.cend(); ++it)
            preset->setValue(it.key(), it.value());
        target->addPreset(preset, false);
        ++changeCount_;
        if (v.attribute(kDefault).trimmed().toInt() == 1) target->setDefaultPreset(preset);
    }
}

void FilterMgr::buildRangePresets(const FilterPtr& target, const Parameter* parameter,
                                  const QString& start, const QString& end, int steps,
                                  const QMap<QString, QString>& fixedValues) {
    if (!target || !parameter || parameter->type() != fx::ParamRange) return;
    double from = 0, to = 0;
    // Infinities and NaN would make presets that no slider can show.
    if (!readRangeEnd(start, from) || !readRangeEnd(end, to) || !std::isfinite(to - from)) return;
    const int n = std::max(steps, 1);
    if (n > kMaxRangeSteps || !mayAdd(n)) return;
    for (int i = 0; i < n; ++i) {
        const double t = n == 1 ? 0.0 : double(i) / double(n - 1);
        const double value = t * (to - from) + from;
        const QString name =
            QStringLiteral("%1 (%2=%3)")
                .arg(target->name(), parameter->label(), QString::number(value, 'g', 6));
        PresetPtr preset(new Preset(name, target->effectId(), target->name()));
        preset->setValue(parameter->id(), value);
        for (auto it = fixedValues.cbegin(); it != fixedValues.cend(); ++it)
            preset->setValue(it.key(), it.value());
        target->addPreset(preset, false);
    }
}

void FilterMgr::loadPresetDir(const FilterPtr& target, const QString& folder,
                              const QString& pattern) {
    if (!target) return;
    const EffectPtr prototype = prototypeOf(*target);
    if (!prototype) return;
    const QStringList filters{pattern.isEmpty() ? QStringLiteral("*") : pattern};
    const QFileInfoList entries = QDir(folder).entryInfoList(
        filters, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile() || entry.size() > kMaxPresetFileBytes) continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        if (!mayAdd(1)) return;
        PresetPtr preset(new Preset(entry.fileName().section(QLatin1Char('.'), 0, 0),
                                    target->effectId(), target->name()));
        // Whole lines: a long line is one setting (or none), never several.
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            const QStringList parts = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
            if (parts.size() != 2) continue;
            const QString id = target->effectId() + QLatin1Char('.') + parts[0];
            const Parameter* parameter = prototype->parameter(id);
            if (!parameter) continue;
            const QVariant value = lineValue(*parameter, parts[1].trimmed());
            if (!value.isValid()) continue;
            if (!valueText::same(parameter->normalized(value),
                                 parameter->normalized(parameter->defaultValue())))
                preset->setValue(id, value);
        }
        target->addPreset(preset, false);
        ++changeCount_;
    }
}
