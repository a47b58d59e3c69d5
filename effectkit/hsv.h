#pragma once

// HSV conversions. Hue in degrees 0 up to 360, -1 when the colour has no hue (saturation 0);
// saturation and value 0..1.

void rgbToHsv(float r, float g, float b, float* h, float* s, float* v);
void rgbToHsvDouble(double r, double g, double b, double* h, double* s, double* v);
void hsvToRgb(float h, float s, float v, float* r, float* g, float* b);
