#include "pellux/filterMgr.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include "pellux/atomicFile.h"
#include "pellux/effectMgr.h"
#include "pellux/globals.h"
#include "pellux/messages.h"
#include "pellux/preset.h"
#include "pellux/valueText.h"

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

// The filter of one "filter" element; null when it has no name or its effect is not
// registered.
FilterPtr readFilter(const QDomElement& element) {
    const QString name = element.attribute(kName);
    const QString effectId = effectIdOf(element);
    const EffectMgr* effects = EffectMgr::instance();
    // A nameless filter could not be told apart in the browser, and every preset without a
    // filter name would be taken for one of its own.
    if (name.isEmpty() || !effects || !effects->effect(effectId)) return FilterPtr();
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

}  // namespace

FilterMgr::FilterMgr() : Singleton<FilterMgr>(this) {
    if (!loadFilters(userFiltersPath()))
        loadFilters(dataFilePath(QStringLiteral("data/filters.xml")));
    // What was just read is the catalogue as it stands on disk: nothing to save yet.
    changeCount_ = 0;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QDomDocument document;
    QString error;
    int line = 0, column = 0;
    if (!document.setContent(&file, true, &error, &line, &column)) {
        // The message format ends the parser's sentence itself.
        if (error.endsWith(QLatin1Char('.'))) error.chop(1);
        Messages::critical(tr("%1.\nLine: %2  Column: %3")
                               .arg(error, QString::number(line), QString::number(column)));
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != kFilters) return false;

    QList<FilterPtr> read;
    for (QDomElement e = root.firstChildElement(kFilter); !e.isNull();
         e = e.nextSiblingElement(kFilter))
        if (FilterPtr f = readFilter(e)) read.append(f);
    // A catalogue of which nothing can be used (all of its effects unknown) is no catalogue:
    // the shipped one is read instead of leaving the user without filters.
    if (read.isEmpty()) return false;
    for (const FilterPtr& f : read) addFilter(f);
    return true;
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
    return document.toByteArray(1);
}

bool FilterMgr::saveUserFilters() {
    const QString path = userFiltersPath();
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
    changeCount_ = 0;
    return true;
}
