#pragma once
// What the tree render nodes rely on of the tree effect ("SpeedTree_Shader"):
// the handles of its 39 named parameters, kept per species, the upload of
// the wind matrices, the tree lighting taken from the lighting environment,
// and the colours of a far tree.

#include <cstdint>

struct environment_state;
struct nglFXEffect;
struct nglFXParam;
struct tree_species;

inline constexpr uint32_t tree_effect_parameter_count = 39;
// The names in handle order.
extern const char* const tree_effect_parameter_names[tree_effect_parameter_count];
enum : uint32_t {
  tree_param_wind_matrices = 26,
  tree_param_self_shadow_motion = 28,
  tree_param_camera_pos = 29,
  tree_param_light_dir = 30,
  tree_param_exposure = 33,
  tree_param_depthfog_color = 34,
  tree_param_depthfog_control = 35,
};

struct tree_effect_handles {
  nglFXEffect* effect;
  nglFXParam* parameters[tree_effect_parameter_count];  // null: the effect lacks it
};

struct tree_lighting {
  float direction[4];
  float diffuse[4];
  float ambient[4];
  float third[4];
  float fog_colour[4];
  float fog_control[4];
  float lit_start;
  float lit_end;
  float lit_scale;
  float exposure;
};

// The process-wide light scale (1.0) the tree lighting multiplies by.
extern float tree_light_scale;

// Keeps the effect and looks each of the 39 names up in it.
void tree_effect_bind_parameters(tree_species& s, nglFXEffect* effect);
// Wind matrices 0-6 of the kit's wind (the identity for one it lacks) into
// g_amWindMatrices' value, as much as the parameter holds; the self-shadow
// motion 0.
void tree_upload_wind_matrices(tree_species& s);
// The sun's share of the environment: without a sun no light, a lit range
// of width 0 and exposure 1 (the fog kept). A sun of no size has a lit
// range scale 0, not a division by zero.
void tree_lighting_from_environment(const environment_state& e, tree_lighting& out);
// The species' lighting from the environment, then exposure, light
// direction, depth fog and the camera position of the current view.
void tree_upload_lighting(tree_species& s, const environment_state& e);
// A far tree's lit and shade colours from its three light bytes: its lit
// range [b0 / 255, 2 - b1 / 255] against the sun's, and its shade b2 / 255.
void far_tree_colors(uint8_t b0, uint8_t b1, uint8_t b2, const tree_lighting& l, float lit[4], float shade[4]);
