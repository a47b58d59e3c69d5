#pragma once

// The reference-counting handles passed between the model, the undo history and the user
// interface, including through signals and slots.

#include "pellux/refCountBase.h"

class Command;
class Effect;
class Filter;
class LayerObserver;
class Mask;
class Preset;
class Proxy;

using CommandPtr = RefPtr<Command>;
using EffectPtr = RefPtr<Effect>;
using FilterPtr = RefPtr<Filter>;
using LayerObserverPtr = RefPtr<LayerObserver>;
using MaskPtr = RefPtr<Mask>;
using PresetPtr = RefPtr<Preset>;
using ProxyPtr = RefPtr<Proxy>;
