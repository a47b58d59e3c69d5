#pragma once

// One "range" of a preset catalogue's builder, kept until the builder's fixed values are all
// read: presets for evenly spaced values of a range parameter.

#include <QString>

struct PresetRange {
    QString id;     // parameter id
    QString start;  // attribute texts, read as numbers when the presets are built
    QString end;
    int steps = 0;
};
