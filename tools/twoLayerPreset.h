#pragma once

// The preset XML that the stand-in host replays without a window (--params): an "Original"
// layer and a "Current" one holding the filter's effect, whose parameters the caller appends.

#include <QDomDocument>
#include <QString>

inline QDomDocument twoLayerPreset(const QString& filter, QDomElement& effect) {
    QDomDocument document(QStringLiteral("preset"));
    QDomElement root = document.createElement(QStringLiteral("preset"));
    document.appendChild(root);
    for (const char* name : {"Original", "Current"}) {
        QDomElement layer = document.createElement(QStringLiteral("layer"));
        layer.setAttribute(QStringLiteral("name"), QLatin1String(name));
        root.appendChild(layer);
    }
    effect = document.createElement(QStringLiteral("effect"));
    effect.setAttribute(QStringLiteral("filter"), filter);
    root.lastChildElement(QStringLiteral("layer")).appendChild(effect);
    return document;
}
