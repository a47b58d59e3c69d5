#pragma once

// The swatch books of the gel and camera-filter effects: one GelSwatch row per named gel or
// filter, in the maker's catalogue order (the order of the effect's "presets" list after
// "Custom"), each table ended by a row with a null name. Transmissions are sRGB-encoded red,
// green and blue, 0..1.
//
// Besides their own effects, the photographic-filter table is Flashing's colour-preset table
// and the GamColor table that of Light and ReLight.

#include "effectkit/gelEngine.h"

extern const GelSwatch gamCineFilterSwatches[];      // GamColor CineFilters, 30 rows
extern const GelSwatch gamColorSwatches[];           // GamColor, 137 rows
extern const GelSwatch gamNakedCosmeticsSwatches[];  // GamColor Naked Cosmetics, 6 rows
extern const GelSwatch lGelSwatches[];               // L gels, 193 rows
extern const GelSwatch lightBalancingSwatches[];     // light-balancing filters, 10 rows
extern const GelSwatch photoFilterSwatches[];        // photographic filters, 95 rows
extern const GelSwatch roscoCalcolorSwatches[];      // Rosco Calcolor, 32 rows
extern const GelSwatch roscoCinegelSwatches[];       // Rosco Cinegel, 38 rows
extern const GelSwatch roscoCineluxSwatches[];       // Rosco Cinelux, 131 rows
extern const GelSwatch roscoVelaquinSwatches[];      // Rosco Velaquin Selection, 10 rows
extern const GelSwatch colorCompensatingSwatches[];  // colour-compensating filters, 36 rows
extern const GelSwatch colorConversionSwatches[];    // colour-conversion filters, 10 rows

// Rows before the end row.
int swatchCount(const GelSwatch* table);
