#pragma once

// Ken Perlin's improved gradient noise (2002) with its published permutation, so that the same
// coordinates give the same value in every build.
class PerlinNoise {
public:
    PerlinNoise();
    // About -1..1; 0 at every lattice point; period 256 in each coordinate.
    double noise(double x, double y, double z) const;
};
