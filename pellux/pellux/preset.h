#pragma once

// A named set of parameter values for one effect: a catalogue preset, a user's preset, the
// values taken from an effect, or the payload of a preset being dragged. It only stores values
// by parameter id; applying them is the effect's business.

#include <QMap>
#include <QString>
#include <QVariant>

#include "pellux/handles.h"

class QMimeData;

class Preset : public RefCountBase {
public:
    Preset(const QString& name, const QString& effectId, const QString& filterName);
    Preset(const QString& effectId, const QString& filterName);

    QString name() const { return name_; }
    QString effectId() const { return effectId_; }
    QString filterName() const { return filterName_; }
    const QMap<QString, QVariant>& values() const { return values_; }
    int flag() const { return flag_; }

    void setName(const QString& name) { name_ = name; }
    void setFilterName(const QString& name) { filterName_ = name; }
    // Stores or replaces the value under the parameter id.
    void setValue(const QString& id, const QVariant& value);

    // The effect id and every value as text ("BlackMist:BlackMist.a=1,BlackMist.b=2,"): the
    // identity by which presets are matched.
    QString keyText() const;
    // Same effect and same values by text; names do not take part.
    bool hasSameValues(const Preset& other) const;

    // "application/<short name>.preset".
    static QString mimeType();
    // Drag data holding this preset; the caller owns it.
    QMimeData* toMimeData() const;
    // The preset carried by drag data; null when there is none or the data is damaged.
    static PresetPtr fromMimeData(const QMimeData& data);

private:
    QString name_;
    QString effectId_;
    QString filterName_;
    QMap<QString, QVariant> values_;
    mutable QString keyText_;
    int flag_ = 0;
};
