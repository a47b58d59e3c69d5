#pragma once

// Files the user keeps (the user's catalogue, preset files) are written whole or not at all:
// the bytes go to a temporary file beside the target, which replaces the target only once
// everything is written. A failure leaves the old file as it was.

#include <QByteArray>
#include <QString>

// False on any failure, with the reason in errorText when given.
bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         QString* errorText = nullptr);
