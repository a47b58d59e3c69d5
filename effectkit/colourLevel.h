#pragma once

// Colour records hold their values on the grid of 8 bits per channel that their text stores
// ("#rrggbb"), so that what renders is what a recorded text gives back.

#include "effectkit/plugin.h"

namespace fx {

// The level nearest v on the 8-bit grid, within 0..1 (0 for a value that is no number).
double colourLevel(double v);
// Writes the colour into the record's value, on the grid.
void setColour(ParamRecord& record, const double rgb[3]);

}  // namespace fx
