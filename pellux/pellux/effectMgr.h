#pragma once

// Turns the effect registry into document-model effects: one prototype per registered module,
// kept under its registry id. Everything else asks for effects by id, or for an effect already
// set to a preset, and receives a fresh clone.

#include <QMap>
#include <QObject>
#include <QString>

#include "pellux/effectRef.h"
#include "pellux/singleton.h"

namespace fx {
class PluginRegistry;
}

class EffectMgr : public QObject, public Singleton<EffectMgr> {
    Q_OBJECT

public:
    // One prototype per registry entry, in registry order. The host allocator must be
    // installed: the module instances are allocated through it. A module that cannot create
    // its instance is out of memory, and that is reported as std::bad_alloc.
    EffectMgr();
    // The same over another registry (tests).
    explicit EffectMgr(const fx::PluginRegistry& registry);
    ~EffectMgr() override;

    // The prototype itself (not a copy), or null for an id that is not registered. The preset
    // thumbnails apply their presets to it and render it directly.
    EffectPtr effect(const QString& id) const;
    // A clone of the prototype, with the prototype's values, or null.
    EffectPtr createEffect(const QString& id) const;
    // A clone for the preset's effect with the preset applied, together with the catalogue's
    // filter named by the preset (null when there is none). Both null for an effect id that is
    // not registered, or a null preset.
    EffectRef createEffect(const PresetPtr& preset) const;

    const QMap<QString, EffectPtr>& prototypes() const { return prototypes_; }

private:
    QMap<QString, EffectPtr> prototypes_;
};
