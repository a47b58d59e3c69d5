#pragma once

struct PluginContext;

// The whole life of the plug-in's world for one call: memory handler, Qt application, settings,
// globals and the host window's wrapper; then the About dialog, or the document model with the
// main window or a silent replay of the recorded settings, and the final render when it is due.
// Everything made is destroyed before it returns. The context's result is -128 unless a final
// render ran to its end (0); its parameter text is what the run recorded.
void runFilter(PluginContext& context);
