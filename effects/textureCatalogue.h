#pragma once

// The textures that Diffusion lays over its glow: one row per entry of its "Texture" list, the
// label the user sees and the file in the images folder "Textures". Row 0, "None", has no file.
// The generator in tools/textureArt makes one picture per file at build time.

namespace diffusion {

struct TextureRow {
    const char* label;
    const char* file;
};

// clang-format off
inline constexpr TextureRow kTextures[] = {
    {"None",             nullptr},
    {"Ceramic Pot",      "ceramic_pot.jpg"},
    {"Ceramic Tiles",    "ceramic_tiles.jpg"},
    {"Clouds",           "clouds.jpg"},
    {"Fur Donkey",       "fur_donkey.jpg"},
    {"Glass",            "glass.jpg"},
    {"Glass Brick",      "glass_brick.jpg"},
    {"Glass Square",     "glass_square.jpg"},
    {"Glass Window",     "glass_window.jpg"},
    {"Material Leather", "material_leather.jpg"},
    {"Material Pattern", "material_pattern.jpg"},
    {"Metal Dirty",      "metal_dirty.jpg"},
    {"Metal Fatigued",   "metal_fatigued.jpg"},
    {"Metal Guaze",      "metal_guaze.jpg"},
    {"Metal Paint 1",    "metal_paint1.jpg"},
    {"Metal Paint 2",    "metal_paint2.jpg"},
    {"Metal Reflective", "metal_reflective.jpg"},
    {"Metal Rust 1",     "metal_rust1.jpg"},
    {"Metal Rust 2",     "metal_rust2.jpg"},
    {"Metal Saucepan",   "metal_saucepan.jpg"},
    {"Metal Streaked",   "metal_streaked.jpg"},
    {"Metal Worn",       "metal_worn.jpg"},
    {"Paint Splodge",    "paint_splodge.jpg"},
    {"Pattern 1",        "pattern1.jpg"},
    {"Pattern 2",        "pattern2.jpg"},
    {"Pattern 3",        "pattern3.jpg"},
    {"Plastic",          "plastic.jpg"},
    {"Stone Concrete 1", "stone_concrete1.jpg"},
    {"Stone Concrete 2", "stone_concrete2.jpg"},
    {"Stone Granite",    "stone_granite.jpg"},
    {"Stone Lichen",     "stone_lichen.jpg"},
    {"Stone Marble",     "stone_marble.jpg"},
    {"Stone Mosaic",     "stone_mosaic.jpg"},
    {"Stone Moss",       "stone_moss.jpg"},
    {"Stone Pebbles 1",  "stone_pebbles1.jpg"},
    {"Stone Pebbles 2",  "stone_pebbles2.jpg"},
    {"Stone Pebbles 3",  "stone_pebbles3.jpg"},
    {"Stone Shells",     "stone_shells.jpg"},
    {"Stone Slate",      "stone_slate.jpg"},
    {"Stone Speckled",   "stone_speckled.jpg"},
    {"Stone Strata",     "stone_strata.jpg"},
    {"Stone Wet Slate",  "stone_wet_slate.jpg"},
    {"Termite Colony",   "termite_colony.jpg"},
    {"Water Bubbly 1",   "water_bubbly.jpg"},
    {"Water Bubbly 2",   "water_bubbly2.jpg"},
    {"Wood Bark 1",      "wood_bark1.jpg"},
    {"Wood Bark 2",      "wood_bark2.jpg"},
    {"Wood Bark 3",      "wood_bark3.jpg"},
    {"Wood Broom",       "wood_broom.jpg"},
    {"Wood Cracked",     "wood_cracked.jpg"},
    {"Wood Fragmented",  "wood_fragmented.jpg"},
};
// clang-format on

inline constexpr int kTextureRows = int(sizeof(kTextures) / sizeof(kTextures[0]));
static_assert(kTextureRows == 51);

}  // namespace diffusion
