/*
 * Writes the bytes through a save file that replaces the target only on commit.
 */
#include "pellux/atomicFile.h"

#include <QSaveFile>

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText) {
    QSaveFile file(path);
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        if (errorText) *errorText = file.errorString();
        file.cancelWriting();
    }
    return ok;
}
