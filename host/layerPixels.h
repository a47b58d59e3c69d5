#pragma once

// The two pixel callbacks: a rectangle of a host layer into an interleaved buffer of four channels
// in the memory order blue, green, red, layer mask (1 or 2 bytes each), and such a buffer back.

#include "host/pluginContext.h"

// The host's channel-ports suite, held by the entry for the length of a Start call (null
// otherwise); the callbacks do nothing without it.
void setChannelPorts(const PAChannelPortsSuite* suite);
const PAChannelPortsSuite* channelPorts();

// `rows` x `columns` pixels of `data`: the rectangle, scaled by the host when the sizes differ.
// Channels the host cannot give are left as they were; a missing fourth channel reads opaque.
void readLayerPixels(const PluginContext& context, const LayerRecord* layer, const fx::Rect& rect,
                     int rows, int columns, void* data, int64_t rowBytes, int bytesPerChannel);

// Writes the colour channels of the rectangle back. The layer mask is the user's: it is read
// with the pixels, never written.
void writeLayerPixels(const PluginContext& context, const LayerRecord* layer, const fx::Rect& rect,
                      const void* data, int64_t rowBytes, int bytesPerChannel);
