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
  tree_param_opacity = 0,
  tree_param_model_view_proj = 1,
  tree_param_local_to_world = 2,
  tree_param_modelview = 3,
  tree_param_dof = 4,
  tree_param_self_shadow_map = 5,
  tree_param_branch_diffuse_map = 6,
  tree_param_branch_normal_map = 7,
  tree_param_billboard_diffuse_map = 8,
  tree_param_billboard_normal_map = 9,
  tree_param_tree_pos = 10,
  tree_param_tree_scale = 11,
  tree_param_billboard_vertex_table = 12,
  tree_param_billboard_fade = 13,
  tree_param_special_azimuth = 14,
  tree_param_360_tex_coords = 15,
  tree_param_360_constants = 16,
  tree_param_360_image_count = 17,
  tree_param_billboard_light_adjust = 18,
  tree_param_alpha_test_value = 19,
  tree_param_composite_leaf_map = 20,
  tree_param_leaf_unit_square = 21,
  tree_param_leaf_angles = 22,
  tree_param_leaf_cards_active = 23,
  tree_param_leaf_angle_scalars = 24,
  tree_param_camera_angles = 25,
  tree_param_wind_matrices = 26,
  tree_param_wind_matrix_offset = 27,
  tree_param_self_shadow_motion = 28,
  tree_param_camera_pos = 29,
  tree_param_light_dir = 30,
  tree_param_exposure = 33,
  tree_param_depthfog_color = 34,
  tree_param_depthfog_control = 35,
  tree_param_diffuse = 31,
  tree_param_ambient = 32,
  tree_param_horizon_proj_u = 36,
  tree_param_horizon_proj_v = 37,
  tree_param_horizon_map = 38,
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

// The most 360-degree images a billboard carries (32 bytes of corners each).
inline constexpr int32_t tree_billboard_max_images = 8;

// The leaf pass's camera angles in degrees: azimuth atan2(z, x) and pitch
// -asin(y) clamped to +-45. An unnormalised direction's y is clamped to
// [-1, 1] first, so a long vector straight down still gives 45, not NaN.
void tree_camera_angles_from_direction(const float direction[3], float& azimuth, float& pitch);
// The billboards' special azimuth in radians: azimuth + 180, less 360 once
// when above 360 (so 180 stays 360).
float tree_special_azimuth_radians(float azimuth_degrees);
// g_vDiffuse (g, g, g, 1) with g = max(diffuse_y, 2.0) and g_vAmbient
// (h, h, h, 0) with h = max(ambient_y, 0.35).
void tree_set_instance_lighting(tree_species& s, float diffuse_y, float ambient_y);
// The same from a tree's four-byte lighting sample: its diffuse and ambient
// colours from the first three bytes against the species' lighting block
// (far_tree_colors). Without a sample the block's own colours are taken.
void tree_set_instance_lighting_from_sample(tree_species& s, const uint8_t* sample);
// The billboard image constants: the corners of at most 8 images copied as
// they are (more are reported and left out), the count, (2 pi / count, 0,
// 0, 0) and the light adjust 1.0. No images still sets the constants, with a
// count of 0 and a step of 0 rather than a division by zero.
void tree_upload_billboard_images(tree_species& s, const float* corners, int32_t count);
