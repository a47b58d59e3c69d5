/*
 * Holds the one process-wide host object and turns an image's folder and file into a path written
 * into the caller's fixed buffer.
 */
#include "pellux/pelluxHost.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "pellux/globals.h"

namespace {
PelluxHost g_pelluxHost;

// Longer text is cut to the buffer capacity less one byte, keeping room for the terminator.
void copyTerminated(const QByteArray& text, char* out) {
    const size_t n = std::min(size_t(text.size()), fx::Host::kPathCapacity - 1);
    std::memcpy(out, text.constData(), n);
    out[n] = '\0';
}
}  // namespace

PelluxHost* PelluxHost::object() {
    return &g_pelluxHost;
}

void PelluxHost::imagePath(const char* library, const char* folder, const char* file, char* out) {
    if (!out) return;
    // With neither a library nor a folder, the file is taken as the whole path; a null file gives
    // an empty one.
    if (!library && !folder) {
        copyTerminated(QByteArray(file ? file : ""), out);
        return;
    }
    const QString images = QStringLiteral("data/images");
    const Globals* globals = Globals::instance();
    const QString base =
        globals ? globals->dataFilePath(images) : Globals::defaultDataFilePath(images);
    // The library only tells a shipped image from the user's; it is not part of the path.
    QByteArray path = base.toUtf8();
    // For example, folder "tex" and file "a.png" give the base followed by "/tex/a.png".
    path += '/';
    path += folder ? folder : "";
    path += '/';
    path += file ? file : "";
    copyTerminated(path, out);
}
