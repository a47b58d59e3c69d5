#pragma once

// A 2-D affine transform of the rasteriser, composed from shear, scale, rotation and translation
// (applied to a point in that order). The 3 x 3 matrix is always derived from the six settings;
// each setter recomposes it at once.
class ZTransform {
public:
    ZTransform();

    void setRotation(float angle);  // radians
    void setScale(float x, float y);
    void setTranslation(float x, float y);
    void update();

    // (m0 x + m1 y + m2, m3 x + m4 y + m5); in and out may be the same array.
    float* apply(const float in[2], float out[2]) const;
    // matrix = n * matrix.
    void premultiply(const float n[9]);
    // Copies the matrix only, not the settings.
    void copyMatrix(const ZTransform& other);
    // Replaces the matrix by its inverse; a singular matrix becomes the identity.
    void invert();

    float m[9];
    float shearX = 0.0f;
    float shearY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    float translateX = 0.0f;
    float translateY = 0.0f;
};
