/*
 * Moves pixels between host channel ports and an interleaved four-channel buffer. setChannelPorts
 * stores the suite in a file-wide pointer that both callbacks use. Each channel is reached through
 * a PAPixelMemory view that points at one slot and strides over whole pixels, so the host reads or
 * writes that channel alone.
 */
#include "host/layerPixels.h"

#include <cstring>

namespace {

// While this is null, reads only fill a missing fourth channel and writes do nothing.
const PAChannelPortsSuite* heldPorts = nullptr;

// Channel offsets within a pixel, in channels: blue 0, green 1, red 2, layer mask 3.
int channelSlot(int32_t type) {
    switch (type) {
        case PA_CHANNEL_RED:
            return 2;
        case PA_CHANNEL_GREEN:
            return 1;
        case PA_CHANNEL_BLUE:
            return 0;
        case PA_CHANNEL_LAYER_MASK:
            return 3;
        default:
            return -1;
    }
}

// With bpc 2 and slot 2, data is offset by 4 bytes, columnBits is 64 (one 8-byte pixel) and depth
// is 16.
PAPixelMemory memoryOf(const void* data, int slot, int64_t rowBytes, int bytesPerChannel) {
    PAPixelMemory m{};
    m.data = const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + slot * bytesPerChannel;
    m.rowBits = rowBytes * 8;
    m.columnBits = 32 * bytesPerChannel;
    m.bitOffset = 0;
    m.depth = 8 * bytesPerChannel;
    return m;
}

PARect hostRect(const fx::Rect& r) {
    return PARect{r.top, r.left, r.bottom, r.right};
}

void readChannel(const PAChannel& channel, const fx::Rect& rect, int rows, int columns,
                 const PAPixelMemory& memory) {
    if (!heldPorts) return;
    const PARect source = hostRect(rect);
    // A direct read is possible only when the sizes and depths match. Otherwise the host scales
    // the rectangle into rows by columns starting at 0, 0.
    if (rect.width() == columns && rect.height() == rows && channel.depth == memory.depth) {
        heldPorts->readPixels(channel.readPort, 0, &source, &memory);
    } else {
        const PARect destination{0, 0, rows, columns};
        heldPorts->readScaledPixels(channel.readPort, &source, &destination, &memory);
    }
}

// Starting from the slot-offset pointer, this sets one sample per pixel: 255 for 8 bits, 32768 for
// 16 bits.
void fillOpaque(const PAPixelMemory& memory, int rows, int columns, int bytesPerChannel) {
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = static_cast<uint8_t*>(memory.data) + int64_t(y) * (memory.rowBits / 8);
        for (int x = 0; x < columns; ++x) {
            uint8_t* sample = row + int64_t(x) * 4 * bytesPerChannel;
            if (bytesPerChannel == 1) {
                *sample = 255;
            } else {
                const uint16_t full = 32768;
                std::memcpy(sample, &full, sizeof full);
            }
        }
    }
}

}  // namespace

void setChannelPorts(const PAChannelPortsSuite* suite) {
    heldPorts = suite;
}

const PAChannelPortsSuite* channelPorts() {
    return heldPorts;
}

void readLayerPixels(const PluginContext& context, const LayerRecord* layer, const fx::Rect& rect,
                     int rows, int columns, void* data, int64_t rowBytes, int bytesPerChannel) {
    if (!layer || !data || rows <= 0 || columns <= 0) return;
    // Red, green, blue, layer mask: the composite channels are taken in the host's list order.
    static constexpr int kSlots[4] = {2, 1, 0, 3};
    int used = 0;
    for (const PAChannel* c = layer->compositeChannels; c && used < 4; c = c->next)
        readChannel(*c, rect, rows, columns,
                    memoryOf(data, kSlots[used++], rowBytes, bytesPerChannel));
    if (used < 4 && context.layerMaskChannel)
        readChannel(*context.layerMaskChannel, rect, rows, columns,
                    memoryOf(data, kSlots[used++], rowBytes, bytesPerChannel));
    // With three composite channels and no mask, used is 3 and slot 3 reads opaque.
    if (used < 4 && (bytesPerChannel == 1 || bytesPerChannel == 2))
        fillOpaque(memoryOf(data, kSlots[used], rowBytes, bytesPerChannel), rows, columns,
                   bytesPerChannel);
}

void writeLayerPixels(const PluginContext&, const LayerRecord* layer, const fx::Rect& rect,
                      const void* data, int64_t rowBytes, int bytesPerChannel) {
    // Unlike the read, the write picks each slot by channel type, so the list's order does not
    // matter here.
    if (!heldPorts || !layer || !data || rect.width() <= 0 || rect.height() <= 0) return;
    const PARect target = hostRect(rect);
    for (const PAChannel* c = layer->compositeChannels; c; c = c->next) {
        const int slot = channelSlot(c->channelType);
        // Only colour: what the buffer holds in its fourth channel was read from the mask, and an
        // effect may have changed it; writing it would destroy the user's mask.
        if (slot < 0 || slot == 3) continue;
        const PAPixelMemory memory = memoryOf(data, slot, rowBytes, bytesPerChannel);
        heldPorts->writeBasePixels(c->writePort, &target, &memory);
    }
}
