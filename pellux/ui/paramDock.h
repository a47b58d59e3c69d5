#pragma once

// The "Parameters" dock: a preset-name field with "Add Preset" and "Reset to Defaults" above a
// stack that shows the parameter tree, or the custom panel an effect registered in its place.

#include <QMap>
#include <QPointer>

#include "pellux/preset.h"
#include "ui/dock.h"

class Filter;
class ParameterView;
class QLineEdit;
class QStackedWidget;
class QToolButton;

class ParamDock : public Dock {
    Q_OBJECT

public:
    explicit ParamDock(QMainWindow* mainWindow);
    ~ParamDock() override;

    ParameterView* view() const { return view_; }
    QLineEdit* nameField() const { return name_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* resetButton() const { return reset_; }
    QStackedWidget* stack() const { return stack_; }

    // Whether the effect's values are those of the preset, each compared as the parameter
    // holds it (a catalogue's "30" equals a typed 30.0) and unnamed ones as applying the preset
    // gives them (defaults, or what a list fills in).
    static bool holdsPresetValues(const Effect& effect, const Preset& preset);
    // The name a preset of the filter gets from the name typed, without the spaces around it:
    // the filter's name for none, and a number after a name that another of its presets has
    // already, told apart without regard to case ("Sepia 2" beside "sepia"). A preset being
    // renamed passes itself, so that its own name is no other's.
    static QString newPresetName(const Filter& filter, const QString& typed,
                                 const Preset* renamed = nullptr);

public slots:
    void enablePresets(bool state);
    void onReset();
    void onCreatePreset();
    void onCurrentEffect();
    void onPresetSelected(const PresetPtr& preset);

private:
    ParameterView* view_;
    QLineEdit* name_;
    QToolButton* add_;
    QToolButton* reset_;
    QStackedWidget* stack_;
    QWidget* content_;
    QMap<QString, QPointer<QWidget>> panels_;
    // The preset whose name the field was filled with, and that name: a preset renamed since
    // lends the field its new name.
    PresetPtr shownPreset_;
    QString shownName_;
};
