#pragma once
// The HUD's per-member drawing overrides: a member that shows a fill, a
// portrait cell or a tint of its own draws with a copy of the widget's
// parameter block holding that one value more. Copies and values come from
// the frame's render-list arena; when it is full (the arena has reported it)
// the member draws with the widget's block unchanged.

#include <cstdint>

struct mesh_instance_params;

// A copy of the block (an empty block for null); null when the arena is full.
mesh_instance_params* hud_block_copy(const mesh_instance_params* p);
// Four floats as the parameter of that kind; nothing when the arena is full.
void hud_block_set_float4(mesh_instance_params* copy, uint32_t kind, float a, float b, float c, float d);
// The texture transform: uniform scale 1 and the translation (u, v).
void hud_block_set_uv_matrix(mesh_instance_params* copy, float u, float v);

// The copy with the texture offset (u, v, 0, 0), or the block itself when
// no copy can be had.
mesh_instance_params* hud_block_with_offset(mesh_instance_params* p, float u, float v);
// The copy with the uv matrix's translation (u, v), or the block itself.
mesh_instance_params* hud_block_with_uv_matrix(mesh_instance_params* p, float u, float v);
// The copy with the colour parameter (r, g, b, a), or the block itself.
mesh_instance_params* hud_block_with_colour(mesh_instance_params* p, float r, float g, float b, float a);

// A node name with a number appended in decimal ("..._top_" 3).
uint32_t hud_numbered_name_hash(const char* prefix, int32_t n);

class IGO3DWidget;
class IGO3DText;
// Deletes a text the widget owns and nulls it, after taking it out of the
// widget's text lists (the base deletes what they still hold).
void hud_delete_owned_text(IGO3DWidget& owner, IGO3DText*& text);
// The same for an owned child widget.
void hud_delete_owned_widget(IGO3DWidget& owner, IGO3DWidget*& child);
