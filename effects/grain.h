#pragma once

// The film stocks of the Grain effect: each row fills in the nine per-channel grain values.

#include <cstdint>

// One film stock: its name, whether its grain is one noise for all channels, and the size,
// amount (percent) and softness of red, green and blue. A row with a null name ends a table.
struct GrainPreset {
    const char* name;
    int32_t mono;
    double size[3];
    double amount[3];
    double softness[3];
};

namespace grain {
// "Custom" (row 0, no values of its own) and the 27 stocks, then the null row.
constexpr int kStockCount = 28;
extern const GrainPreset kStocks[kStockCount + 1];
}  // namespace grain
