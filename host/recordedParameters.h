#pragma once

// The settings of a run travel between calls as one text, the document's preset XML, kept by the
// host under 'parM' twice: as the last-used entry of its descriptor registry (persistent), and in
// the action descriptor of the filter record, so that actions replay the filter.

#include <QByteArray>

#include "pluginapi/pluginapi.h"

struct PluginContext;

// The recorded text as a new host handle (the caller disposes of it), or null when neither place
// holds one. The action descriptor's text wins over the registry's. `showDialog` is cleared when
// the action descriptor was read and does not ask for the dialog. With `lastUsed`, the registry's
// text that the descriptor's replaced is handed there (the caller disposes of it) instead of being
// disposed of; it is null otherwise.
PAHandle readParameters(const PAHandleProcs* handles, PAFilterRecord* record, bool& showDialog,
                        PAHandle* lastUsed = nullptr);

// Records the text (null: none) in both places.
void writeParameters(const PAHandleProcs* handles, PAFilterRecord* record, PAHandle text);

// The bytes of the context's text; empty when there is none. The handle is left unlocked.
QByteArray parameterBytes(const PluginContext& context);
// The same of the registry's text that the descriptor's replaced.
QByteArray lastUsedBytes(const PluginContext& context);
