#pragma once
// Where the material kinds keep what their node creation reads: 32-bit words
// of the loaded material, counted from its first word. One table for the
// node creation that reads them and the fixture builders that write them.

#include <cstdint>

namespace qn_words {

inline constexpr int shader = 2;     // the material's shader (its id enters the keys)
inline constexpr int animation = 5;  // the material's animation object, or null

// The alpha-blend kinds keep their blend_mode at one of three words: 8 for
// qn_phat and the character and palette kinds (layout A), 7 for
// qn_phatquellan and qn_phatcharnormal (layout B), 6 for the baby kinds
// (layout C).
inline constexpr int blend_mode_a = 8;
inline constexpr int blend_mode_b = 7;
inline constexpr int blend_mode_c = 6;

namespace phat {
inline constexpr int group = 6;  // the shader-set word, written on the material's first draw
inline constexpr int blend_mode = blend_mode_a;
inline constexpr int shadow_mode = 9;
inline constexpr int diffuse_texture = 10;
// The channel textures the pixel-shader set samples (pointers, null: none).
inline constexpr int opacity_texture = 11;
inline constexpr int specularity_texture = 12;
inline constexpr int specular_exponent_texture = 13;
inline constexpr int reflectivity_texture = 14;
inline constexpr int emissiveness_texture = 15;
inline constexpr int channel_floats = 16;  // floats 16-27: the material channels
inline constexpr int fresnel = 28;         // floats 28 and 29
inline constexpr int normal_texture = 30;
inline constexpr int environment_texture = 31;
inline constexpr int uv_scale = 32;        // su, sv
inline constexpr int uv_offset = 34;       // ou, ov
inline constexpr int uv_speed = 36;        // vu, vv
inline constexpr int uv_frames = 38;       // fu, fv: flip-book frame counts, 0 for smooth
inline constexpr int count = 40;
}  // namespace phat

// qn_babyphat: qn_phat's words less two.
namespace babyphat {
inline constexpr int blend_mode = blend_mode_c;
inline constexpr int diffuse_texture = 8;
inline constexpr int channel_floats = 14;
inline constexpr int fresnel = 26;
inline constexpr int count = 28;
}  // namespace babyphat

namespace decal {
inline constexpr int shadow_settings = 6;  // pointer to the shadow settings record
inline constexpr int settings_translucent = 2;  // word of that record: non-zero blends
}  // namespace decal

namespace road {
inline constexpr int group = 6;        // enters the road key
inline constexpr int translucent = 9;  // 1 blends
}  // namespace road

// The far-city kinds. Texture words point at nglTexture records (null:
// none, the stage keeps what it held).
namespace roadlod {
inline constexpr int horizon_texture = 6;            // sampler 0
inline constexpr int diffuse_texture = 7;            // sampler 6, and the material animation's
inline constexpr int specular_texture = 8;           // sampler 4
inline constexpr int specular_exponent_texture = 9;  // sampler 5
inline constexpr int noise_texture = 10;             // sampler 3
inline constexpr int lighting_flag = 11;             // non-zero: the gather takes the instance's flag
inline constexpr int params = 12;                    // the QNRoadLODParam record, or null: not drawn
inline constexpr int count = 13;
}  // namespace roadlod

namespace buildinglod {
inline constexpr int diffuse_texture = 6;      // sampler 5
inline constexpr int shininess_texture = 7;    // sampler 4, bound only beside a diffuse texture
inline constexpr int environment_texture = 8;  // sampler 3
inline constexpr int count = 9;
}  // namespace buildinglod

namespace citylod {
inline constexpr int shininess = 6;  // floats 6-8: the shininess colour
inline constexpr int count = 9;
}  // namespace citylod

namespace bush {
inline constexpr int diffuse_texture = 6;  // diffuse and specular: sampler 5, and the material animation's
inline constexpr int count = 7;
}  // namespace bush

namespace retrofit {
inline constexpr int param = 6;  // the retrofit parameter record
inline constexpr int diffuse_texture = 7;
inline constexpr int palette_index = 11;
inline constexpr int param_palette = 3;  // word of the parameter record: the colour table
inline constexpr int table_count = 5;    // words of the table: the record count
inline constexpr int table_data = 6;     //   and the pointer to the 48-byte records
inline constexpr uint32_t entry_bytes = 48;
inline constexpr int count = 12;
}  // namespace retrofit

}  // namespace qn_words
