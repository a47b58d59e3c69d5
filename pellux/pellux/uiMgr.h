#pragma once

// Lets the parts of the window announce selections and edits to each other without knowing
// each other: the chosen effect and preset, a preset just created, an interactive edit (a
// drag) running, and the viewer's interaction mode. close() clears what the window leaves
// behind when it closes.

#include <QObject>

#include "pellux/effectRef.h"
#include "pellux/singleton.h"

// The viewer's interaction mode: a pointer-sized value that the window defines; null is none.
using Mode = const void*;

class UiMgr : public QObject, public Singleton<UiMgr> {
    Q_OBJECT

public:
    UiMgr();
    ~UiMgr() override;

    // Whether an interactive edit is running.
    bool isEditing() const { return editing_; }
    Mode mode() const { return mode_; }
    // Whether anyone takes presets announced by createPreset (the preset browser).
    bool takesCreatedPresets() const;
    // The preset announced last by selectPreset (the one the browsers highlight), or null.
    const PresetPtr& selectedPreset() const { return selected_; }

signals:
    void presetCreated(PresetPtr preset);
    void effectSelected(EffectRef ref);
    void presetSelected(PresetPtr preset);
    // A preset's name was changed in place.
    void presetRenamed(PresetPtr preset);
    void editStarted();
    void editFinished();
    void modeChanged();

public slots:
    void selectEffect(const EffectRef& ref);
    void selectPreset(const PresetPtr& preset);
    void createPreset(const PresetPtr& preset);
    // Starts an edit; editStarted() only when none was running.
    void beginEditing();
    // Ends an edit; editFinished() only when one was running.
    void endEditing();
    // Takes the active layer's mask out of editing, leaves the mode, drops waiting jobs and the
    // undo history, and lets the image go.
    void close();
    // modeChanged() when it differs.
    void setMode(Mode mode);

private:
    bool editing_ = false;
    Mode mode_ = nullptr;
    PresetPtr selected_;
};
