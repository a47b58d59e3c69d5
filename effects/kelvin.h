#pragma once

// The colour-temperature conversion of the Kelvin effect: black-body light weighed by the
// colour-matching functions, and the named light sources its presets list.

#include <cstdint>

struct ColorMatchingRow {
    int32_t wavelength;  // nm
    double red, green, blue;
};
// The Stiles and Burch 1955 2-degree RGB colour-matching functions, 390 nm to 730 nm in 5 nm
// steps, as published (negative lobes included).
constexpr int kColorMatchingRows = 69;
extern const ColorMatchingRow kColorMatching[kColorMatchingRows];

struct LightSource {
    const char* label;
    int32_t kelvin;
};
constexpr int kLightSourceCount = 60;
extern const LightSource kLightSources[kLightSourceCount];

// The lowest and highest temperatures the conversion takes; others are held to them.
constexpr double kMinKelvin = 1300, kMaxKelvin = 14000;

// The red, green and blue gains that turn light of `source` kelvin into light of `destination`
// kelvin, quantised so that the largest is exactly 1 and the others are multiples of 1/255.
void kelvinGains(double source, double destination, double gains[3]);
