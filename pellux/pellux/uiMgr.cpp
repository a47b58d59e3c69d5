/*
 * Implements the UiMgr hub, which the window's parts use to reach each other. Selection and preset
 * slots only re-emit their argument as signals, and selectPreset also keeps the preset for
 * selectedPreset(). Editing and mode changes signal only on a real change. close() resets the
 * per-image state held by the other singletons, one after another.
 */
#include "pellux/uiMgr.h"

#include <QMetaMethod>

#include "pellux/composition.h"
#include "pellux/imageHandler.h"
#include "pellux/jobQueue.h"
#include "pellux/preset.h"
#include "pellux/undoMgr.h"

UiMgr::UiMgr() : Singleton<UiMgr>(this) {}

UiMgr::~UiMgr() = default;

void UiMgr::selectEffect(const EffectRef& ref) {
    emit effectSelected(ref);
}

void UiMgr::selectPreset(const PresetPtr& preset) {
    selected_ = preset;
    emit presetSelected(preset);
}

// True while at least one receiver is connected to presetCreated; createPreset emits whether or
// not anyone is connected.
bool UiMgr::takesCreatedPresets() const {
    return isSignalConnected(QMetaMethod::fromSignal(&UiMgr::presetCreated));
}

void UiMgr::createPreset(const PresetPtr& preset) {
    emit presetCreated(preset);
}

// The flag makes repeated begin calls harmless: a second beginEditing while editing emits nothing,
// so receivers see exactly one editStarted per edit.
void UiMgr::beginEditing() {
    if (editing_) return;
    editing_ = true;
    emit editStarted();
}

void UiMgr::endEditing() {
    if (!editing_) return;
    editing_ = false;
    emit editFinished();
}

void UiMgr::setMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
}

// Each singleton is checked for null, so close() does whatever it can with the ones that exist.
void UiMgr::close() {
    Composition* composition = Composition::instance();
    if (composition)
        if (Layer* active = composition->activeLayer()) active->setActiveMask(-1);
    // Goes through setMode so that modeChanged() is emitted when a mode was set.
    if (mode_) setMode(nullptr);
    if (JobQueue* jobs = JobQueue::instance()) jobs->clear();
    if (composition) composition->triggerChange();
    if (UndoMgr* undo = UndoMgr::instance()) undo->clear();
    // The selection is dropped without presetSelected, so receivers are not told of it.
    selected_ = PresetPtr();
    if (ImageHandler* images = ImageHandler::instance()) images->close();
}
