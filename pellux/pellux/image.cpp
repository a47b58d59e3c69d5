/*
 * Reads the picture into a new buffer shrunk to fit a box and wraps it as a proxy, with the read's
 * progress going to the progress manager.
 */
#include "pellux/image.h"

#include <algorithm>
#include <memory>

#include "fx/pixelBuffer.h"
#include "pellux/progressMgr.h"
#include "pellux/progressObserver.h"
#include "pellux/proxy.h"

ProxyPtr Image::makeProxy(const QSize& size) {
    if (width <= 0 || height <= 0 || size.width() <= 0 || size.height() <= 0) return ProxyPtr();
    if (bitDepth != 8 && bitDepth != 16) return ProxyPtr();
    QSize target(width, height);
    // Only ever shrinks: 4000x1000 into 120x120 becomes 120x30, while 80x60 stays 80x60.
    if (target.width() > size.width() || target.height() > size.height()) {
        target = target.scaled(size, Qt::KeepAspectRatio);
        // A very thin picture keeps at least one row and one column.
        target = target.expandedTo(QSize(1, 1));
    }
    fx::PixelBufferPtr buffer(new fx::PixelBuffer(target, 4, bitDepth / 8));
    std::unique_ptr<Reader> reader(createReader());
    if (!reader) return ProxyPtr();
    ProgressObserver observer(ProgressMgr::instance());
    if (!reader->read(*buffer, &observer)) return ProxyPtr();
    // The proxy keeps the requested box size, not the reduced one.
    return ProxyPtr(new Proxy(name, this, buffer, size));
}
