#pragma once

// One entry of the filter catalogue: a display name, a category, the effect that renders it, a
// help topic, and its presets in display order with one default preset.

#include <QList>
#include <QString>

#include "pellux/preset.h"

class Filter : public RefCountBase {
public:
    Filter(const QString& name, const QString& category, const QString& effectId);

    QString name() const { return name_; }
    QString category() const { return category_; }
    QString effectId() const { return effectId_; }
    QString help() const { return help_; }
    const QList<PresetPtr>& presets() const { return presets_; }

    void setHelp(const QString& help) { help_ = help; }
    // The help text, or the name in lower case with blanks as underscores ("black_mist").
    QString helpTopic() const;

    // The default preset, made on first request (the filter's name, no values) when none was
    // set. It is not added to the preset list.
    PresetPtr defaultPreset();
    // A preset without a name takes the filter's name.
    void setDefaultPreset(const PresetPtr& preset);
    // Appends the preset; the first preset added, or one added with makeDefault, becomes the
    // default.
    void addPreset(const PresetPtr& preset, bool makeDefault);
    // Removes that preset object from the list. When it was the default, the first remaining
    // preset becomes the default.
    void removePreset(const PresetPtr& preset);

private:
    QString name_;
    QString category_;
    QString effectId_;
    QString help_;
    QList<PresetPtr> presets_;
    PresetPtr defaultPreset_;
};
