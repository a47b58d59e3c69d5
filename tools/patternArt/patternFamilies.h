#pragma once

// Which drawing a pattern label gets: the family of its words and, for the bars, the sub-kind.
// Words are matched whole, without regard to case, a plural ending "s" or "es" included: "City
// Skyline" is a skyline, not a cloud ("sky"), and "Fantasy Castle" is no fan of rays.

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

namespace patternArt {

enum class Family {
    Breakup,   // thresholded multi-octave noise
    Bars,      // slats, bars, window panes and skylines (see BarKind)
    Soft,      // clouds, water, smoke: soft noise
    Rays,      // rays, spirals, spots, tunnels
    Discs,     // arrays of discs and rings
    Shape,     // a generic closed shape
    Leaves,    // leaf shapes scattered, light between them
    Branches,  // branching trees and limbs, light between them
    Bricks,    // courses of bricks or stones in mortar
    Stars,     // five-pointed stars on the dark
};

enum BarKind { kSlats = 0, kBars = 1, kPanes = 2, kSkyline = 3 };

// The label's words in lower case: runs of letters and digits.
inline std::vector<std::string> wordsOf(const std::string& label) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : label + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// True when one of the words is one of `names`, or its plural.
inline bool hasWord(const std::vector<std::string>& words,
                    std::initializer_list<const char*> names) {
    for (const std::string& w : words)
        for (const char* n : names) {
            const std::string name(n);
            if (w == name || w == name + "s" || w == name + "es") return true;
        }
    return false;
}

struct Classification {
    Family family;
    int kind;  // a BarKind for Family::Bars, -1 otherwise (left to the label's seed)
};

inline Classification classify(const std::string& label) {
    const std::vector<std::string> w = wordsOf(label);
    if (hasWord(w, {"star", "starry"})) return {Family::Stars, -1};
    if (hasWord(w, {"leaf", "leaves", "foliage", "ivy", "fern", "treetop", "vine"}))
        return {Family::Leaves, -1};
    if (hasWord(w, {"branch", "tree", "evergreen", "sapling", "sapplings", "bramble", "grove",
                    "shrub", "twig"}))
        return {Family::Branches, -1};
    if (hasWord(w, {"brick", "wall", "stone", "cobblstones", "cobblestone", "flagstone"}))
        return {Family::Bricks, -1};
    if (hasWord(w, {"window", "wndw", "door", "transom", "grid", "grille", "grill", "plaid",
                    "checker", "checkerboard", "trellis", "lattice"}))
        return {Family::Bars, kPanes};
    if (hasWord(w, {"blind", "shade", "shutter", "venetian", "curtain", "corrugated", "linear",
                    "line"}) &&
        !hasWord(w, {"radial"}))
        return {Family::Bars, kSlats};
    if (hasWord(w, {"skyline", "city", "town", "alley", "york"})) return {Family::Bars, kSkyline};
    if (hasWord(w, {"bar", "fence", "column", "gate", "rail", "bamboo"}))
        return {Family::Bars, kBars};
    if (hasWord(w, {"cloud", "water",  "smoke",  "wave",       "fire",    "flame",  "rain",
                    "fog",   "mist",   "ripple", "reflection", "shimmer", "sky",    "sea",
                    "ocean", "aurora", "nebula", "waterfall",  "splash",  "volcano"}))
        return {Family::Soft, -1};
    if (hasWord(w, {"breakup", "brkup", "brickup", "giantbrkup", "br", "jungle", "grass", "blossom",
                    "flower", "wildflower", "floral", "pebble", "sponge", "pasta", "tangle",
                    "moonscape", "forest", "woods", "palm"}))
        return {Family::Breakup, -1};
    if (hasWord(w, {"quilt", "square", "rectangle", "argyle", "wood", "diamond", "construction",
                    "cross", "basketweave", "stripe"}))
        return {Family::Bars, -1};
    if (hasWord(w, {"burst",   "starburst",   "sunburst", "firework", "explosion", "spiral",
                    "whirl",   "whirlpool",   "twister",  "pinwheel", "swirl",     "vortex",
                    "beam",    "searchlight", "shaft",    "spot",     "spotlight", "cone",
                    "focus",   "vignette",    "fan",      "ray",      "radial",    "wedge",
                    "degrees", "tunnel",      "sun",      "triangle", "sparkler"}))
        return {Family::Rays, -1};
    if (hasWord(w, {"dot", "bead", "ring", "circle", "bubble", "holer", "ellipse", "balloon",
                    "disc", "disk", "pool", "polka", "hole", "crescent", "moon", "lotsadots"}))
        return {Family::Discs, -1};
    return {Family::Shape, -1};
}

}  // namespace patternArt
