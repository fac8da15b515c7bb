#pragma once
// Tree kit stand-in: the tree object. A tree is read from our own small
// text (the tree models of the game pack), configured, computed once from a
// seed into deterministic geometry (branches, fronds, leaves, billboards),
// fetched by a bit set into a geometry record, and given instances that
// share its geometry and carry their own position and level of detail.
//
// The text is lines of a key and its values; "#" starts a comment. The
// first key must be "tree" with the format number 1:
//   tree 1
//   branches 24          branch vertices (0 or more)
//   fronds 12            frond vertices
//   leaves 16            leaves of the fullest leaf level
//   levels 3             levels of detail of each kind (1 to 8)
//   cards 2              leaf cards the leaves take in turn (1 to 8)
//   billboards 4         360-degree billboard images (0 to 16)
//   billboard_size 6 8   width and height of the billboard
//   box -1 0 -1 1 4 1    bounding box, minimum then maximum
//   colours 1            0: the kit gives no vertex colours
//   branch_maps a.dds ...   up to 7 names (the first is the bark; "-" none)
//   leaf_maps a.dds ...     up to 7 names (the first is the composite)
//   billboard_maps a.dds ...  up to 3 names
//   shadow_map a.dds
// Every key but "tree" is optional; an unknown key, a wrong count of values
// or a value out of its range makes the load fail.
//
// Positions and directions are in the kit's Z-up frame.

#include <cstdint>
#include <string>
#include <vector>

// Geometry bits of tree_kit_tree::get_geometry.
enum : uint32_t {
  tree_kit_geometry_branches = 1,
  tree_kit_geometry_fronds = 2,
  tree_kit_geometry_leaves = 4,
  tree_kit_geometry_billboards = 8,
  tree_kit_geometry_all = 15,
};

// Branches or fronds: per-vertex arrays of vertex_count entries, and one
// set of triangle strips per level of detail (the first strip is drawn).
struct tree_kit_indexed_geometry {
  struct level {
    uint32_t strip_count = 0;
    std::vector<uint32_t> strip_lengths;
    std::vector<uint32_t> indices;  // every strip, one after the other
  };
  uint32_t vertex_count = 0;
  std::vector<float> positions;  // 3 per vertex
  std::vector<float> normals;    // 3 per vertex
  std::vector<float> tangents;   // 3 per vertex
  std::vector<float> binormals;  // 3 per vertex
  std::vector<uint32_t> colours;  // one per vertex, empty without colours
  // Texture-coordinate sets, 2 floats per vertex each: branches have 4
  // (diffuse, detail, normal, shadow), fronds 2 (diffuse, shadow).
  std::vector<std::vector<float>> texcoords;
  std::vector<float> wind_matrix_indices[2];  // one per vertex each
  std::vector<float> wind_weights[2];
  std::vector<level> levels;
};

struct tree_kit_leaf_card {
  float width = 0.0f, height = 0.0f;
  float pivot[2] = {0.5f, 0.5f};
  float angles[2] = {0.0f, 0.0f};  // degrees
  bool has_texcoords = true;
  float texcoords[8] = {};  // (u, v) of the four corners
};

struct tree_kit_leaf_level {
  uint32_t leaf_count = 0;
  std::vector<float> positions;  // 3 per leaf
  std::vector<uint32_t> colours;  // 4 per leaf (one per corner), empty without colours
  std::vector<float> normals;     // 12 per leaf (one per corner)
  std::vector<uint32_t> cards;    // the card of each leaf
  std::vector<float> values;      // one float of the kit's own per leaf
  std::vector<float> wind_matrix_indices[2];
  std::vector<float> wind_weights[2];
};

struct tree_kit_billboards {
  float width = 0.0f, height = 0.0f;
  uint32_t image_count = 0;
  std::vector<float> texcoords;  // 8 per image: (u, v) of its four corners
};

// What get_geometry fills; a kind whose bit was not asked for stays empty.
struct tree_kit_geometry {
  uint32_t fetched = 0;  // the bits filled
  tree_kit_indexed_geometry branches;
  tree_kit_indexed_geometry fronds;
  std::vector<tree_kit_leaf_level> leaves;
  std::vector<tree_kit_leaf_card> cards;
  tree_kit_billboards billboards;
};

struct tree_kit_texture_names {
  std::vector<std::string> branch_maps;     // up to 7
  std::vector<std::string> leaf_maps;       // up to 7
  std::vector<std::string> billboard_maps;  // up to 3
  std::string shadow_map;
};

// What the game set on a tree, as the kit keeps it.
struct tree_kit_tree_settings {
  int32_t branch_lighting = -1, leaf_lighting = -1, frond_lighting = -1;
  int32_t branch_wind = -1, leaf_wind = -1, frond_wind = -1;
  int32_t leaf_rocking_groups = -1;
  float size = -1.0f, size_variance = -1.0f;
  float lod_near = -1.0f, lod_far = -1.0f;
  float wind_strength = 0.0f, wind_leaf_factor = 0.0f, wind_frond_factor = 0.0f;
  int32_t per_tree_switch = 0;
  uint32_t seed = 0;
  int32_t compute_third = 0;
  bool computed_with_transform = false;
};

// Level-of-detail values for the current level: levels are -1 when none
// shows, alpha-test values on 0-255.
struct tree_kit_lod_values {
  int32_t branch_level = -1;
  float branch_alpha = -1.0f;
  int32_t frond_level = -1;
  float frond_alpha = -1.0f;
  int32_t leaf_levels[2] = {-1, -1};
  float leaf_alphas[2] = {-1.0f, -1.0f};
  float billboard_fade = 0.0f;
};

class tree_kit_tree {
 public:
  // Inline: every placed tree makes and destroys one.
  tree_kit_tree() { ++live_count_; }
  ~tree_kit_tree() {
    if (own_ != nullptr) release_own();
    --live_count_;
  }
  tree_kit_tree(const tree_kit_tree&) = delete;
  tree_kit_tree& operator=(const tree_kit_tree&) = delete;

  // Reads a tree from size bytes of text (no terminator needed). False,
  // with the reason in last_error(), when the text is not a tree.
  bool load_from_memory(const uint8_t* data, uint32_t size);

  void set_branch_lighting_method(int32_t m) { edit().branch_lighting = m; }
  void set_leaf_lighting_method(int32_t m) { edit().leaf_lighting = m; }
  void set_frond_lighting_method(int32_t m) { edit().frond_lighting = m; }
  void set_branch_wind_method(int32_t m) { edit().branch_wind = m; }
  void set_leaf_wind_method(int32_t m) { edit().leaf_wind = m; }
  void set_frond_wind_method(int32_t m) { edit().frond_wind = m; }
  void set_num_leaf_rocking_groups(int32_t n) { edit().leaf_rocking_groups = n; }
  void set_tree_size(float size, float variance) {
    edit().size = size;
    edit().size_variance = variance;
  }
  void set_lod_distances(float near_distance, float far_distance);
  void set_per_tree_switch(int32_t value) { edit().per_tree_switch = value; }
  // -1.0 keeps a value.
  void set_wind_strength(float strength, float leaf_factor, float frond_factor);

  // Grows the geometry from the seed: the same text and seed always give
  // the same geometry. False before a load; a second call is ignored (it
  // keeps the first geometry, returns false and says so in last_error()).
  bool compute(const float* transform, uint32_t seed, int32_t third);
  bool computed() const;

  // The three texture file names a tree reports: its bark, its composite
  // leaf map and its billboard map ("" for a name the text lacks).
  const char* branch_texture_name() const;
  const char* leaf_texture_name() const;
  const char* billboard_texture_name() const;
  const tree_kit_texture_names& texture_names() const;

  // Level of detail, 1 full, 0 none; clamped to [0, 1].
  void set_lod_level(float level);
  float lod_level() const { return lod_; }
  // From the distance to the kit's camera: 1 at the near distance or nearer,
  // 0 at the far distance or farther, linear between.
  void compute_lod_level();
  // Values of the current level (level < 0) or of a given one, into a
  // record reset first.
  void get_lod_values(tree_kit_lod_values& out, float level = -1.0f) const;

  // Copies the kinds of the bit set into out (a kind whose geometry was
  // deleted comes back empty).
  void get_geometry(tree_kit_geometry& out, uint32_t bits) const;
  void delete_branch_geometry();
  void delete_frond_geometry();
  void delete_leaf_geometry();
  void delete_transient_data();

  // Makes this object an instance of a computed tree: it shares that
  // tree's geometry and settings and keeps its own position and level. A
  // tree that is not computed gives an instance without geometry.
  void make_instance_of(const tree_kit_tree& tree) {
    if (own_ != nullptr) release_own();
    parent_ = tree.parent_ != nullptr ? tree.parent_ : &tree;
    lod_ = 1.0f;
  }
  const tree_kit_tree* instance_of() const { return parent_; }
  void set_position(float x, float y, float z) {
    position_[0] = x;
    position_[1] = y;
    position_[2] = z;
  }
  const float* position() const { return position_; }
  // The tree's box in its own frame (the same for every instance, wherever
  // it stands): minimum x, y, z then maximum x, y, z.
  void get_bounding_box(float out[6]) const;

  const tree_kit_tree_settings& settings() const;
  const std::string& last_error() const;

  // Kit-wide state.
  static void set_num_wind_matrices(uint32_t n);
  static uint32_t num_wind_matrices();
  static void set_kit_switch(int32_t value);
  static int32_t kit_switch();
  static void set_drop_distances(float first, float second);
  static const float* drop_distances();
  static void set_camera(const float position[3], const float direction[3]);
  static const float* camera_position();
  static const float* camera_direction();
  // Azimuth and pitch of the camera direction in degrees.
  static void get_camera_angles(float* azimuth, float* pitch);
  // Back to a fresh kit (camera, switches, counts); live objects stay.
  static void reset_kit();
  // Tree objects alive now: a leak check reads 0 after shut-down.
  static uint32_t live_objects() { return live_count_; }

 public:
  struct model;  // a loaded tree's settings, text values and computed geometry
 private:
  const model& shape() const;
  model& own();  // made on first use: an instance never needs one
  tree_kit_tree_settings& edit();
  void release_own();
  static inline uint32_t live_count_ = 0;

  // Kept small: every placed tree embeds one.
  model* own_ = nullptr;
  const tree_kit_tree* parent_ = nullptr;  // an instance's tree
  float lod_ = 1.0f;
  float position_[3] = {0.0f, 0.0f, 0.0f};
};
