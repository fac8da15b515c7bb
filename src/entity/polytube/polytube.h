// polytube: a world entity drawn as a tube along a list of control points:
// web lines, cables, the tentacles of mutated creatures. Besides the points
// it carries simple per-point motion (wobble points), a slack-line solver,
// an optional tentacle state that animates the points, strands that carry
// per-point widths for drawing, and its place in one of two global update
// lists: the passive list (no per-frame work beyond bounds and regions) and
// the active list (a frame advance every frame).
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/model/entity.h"
#include "entity/polytube/polytube_strand.h"

struct nglMesh;
struct nglScene;
struct tentacle_state;

// The control points (local frame) and their bounding sphere.
struct polytube_geometry {
  std::vector<vector3d> points;
  // Storage of the spline evaluation beside the points. The evaluation goes
  // through a core spline made from the points, which keeps its parameter
  // table there, so this stays empty.
  std::vector<vector3d> spline_data;
  uint32_t segments = 5;
  uint32_t segment_count = 1;
  uint32_t mode = 3;  // 1 to 4
  uint8_t built = 1;
  uint8_t bounds_dirty = 1;
  uint8_t shape_changed = 1;
  float radius = 0.0f;
  vector3d centre{0.0f, 0.0f, 0.0f};

  uint32_t count() const { return static_cast<uint32_t>(points.size()); }
  // Stores point i (ignored unless 0 <= i < count) and marks the shape.
  void set_point(int32_t i, const vector3d& point);
  // Stores the segments and (when not 0) the mode; the segment count is
  // (count - 1) / 3 in mode 4, else 1; the bounds are rebuilt at once.
  void set_segments(uint32_t new_segments, uint32_t new_mode);
  // The axis-aligned box of the points: its centre, and the distance to its
  // largest corner as the radius.
  void update_bounds();
};

// One point's motion: legs from the point towards a direction at a speed.
struct polytube_wobble_point {
  uint32_t flags;  // wobble_* below
  vector3d home;
  vector3d direction;  // unit
  float jitter_radius;
  float period;  // seconds
  float time_left;
  float speed;  // units per second
};
enum : uint32_t {
  wobble_active = 1u << 0,
  wobble_repeat = 1u << 1,         // keeps moving after a leg
  wobble_repeat_double = 1u << 2,  // the same, the following legs twice as long
  wobble_random_target = 1u << 3,  // with a repeat bit: each leg to a random target
};

// A node that the mutation and tentacle code links into a polytube.
struct polytube_node_list;
struct polytube_node {
  polytube_node* next = nullptr;
  polytube_node* prev = nullptr;
  polytube_node_list* owner = nullptr;
};
struct polytube_node_list {
  polytube_node* head = nullptr;
  polytube_node* tail = nullptr;
  uint32_t count = 0;
};

inline constexpr uint32_t polytube_max_strands = 4;
inline constexpr uint32_t polytube_flavor = 14;  // "POLYTUBE"

class polytube : public entity {
 public:
  polytube(string_hash entity_id, uint32_t initial_flags);
  ~polytube() override;
  polytube(const polytube&) = delete;
  polytube& operator=(const polytube&) = delete;

  bool is_polytube() const override { return true; }
  void set_visible(bool on, bool keep) override;
  uint32_t get_flavor() const override { return polytube_flavor; }
  uint32_t get_object_size() const override { return sizeof(polytube); }
  uint32_t get_size() const override { return sizeof(polytube); }
  bool is_shown() const override { return is_visible_now(); }
  void frame_advance(float dt) override;
  void render(float fade) override;
  void render_scenes(nglScene* scene, nglScene* ignored) override;
  float get_visual_radius() override;
  void get_visual_centre(vector3d& out) override;
  void set_render_color(uint32_t colour) override { render_color = colour; }
  uint32_t get_render_color() const override { return render_color; }
  void set_render_alpha(float alpha) override { render_alpha = alpha; }
  float get_render_alpha() const override { return render_alpha; }
  // The draw of the strands (the renderer's).
  virtual void draw(float distance, float fade, bool into_scene, float alpha);

  // ---- set-up and points ----
  void init_defaults();
  // The material of that name (type "MAT") for the mesh; nothing changes when
  // it is not found.
  void set_material(const char* name);
  void set_mesh(int32_t side_index, int32_t segment_index);
  void release_mesh();
  void add_control_pt(const vector3d& local_point);
  // Empties the point list, marks the geometry changed and makes room for
  // n points, so the points a tentacle adds next do not grow it again.
  void reserve_control_points(uint32_t n);
  void clear();
  uint32_t point_count() const { return geometry.count(); }
  // A world point in the polytube's local frame (the transpose of the world
  // rotation applied to its offset from the world position).
  vector3d world_to_local(const vector3d& world_point) const;

  // ---- motion ----
  void stop_wobble(int32_t index, bool copy);
  bool has_active_wobble() const;
  void simulate_slack(const vector3d& start, const vector3d& end, float slack_length);
  void reverse_tentacle();

  // ---- tentacle ----
  void create_tentacle();
  void destroy_tentacle();
  void set_tentacle(tentacle_state* state);

  // ---- styling ----
  // The material by its name's hash; nothing changes when it is not found.
  void set_material_hash(uint32_t name_hash);
  // The indices into the two render tables (shader, texture set). False
  // when both are the current ones; else the render data are rebuilt.
  bool set_render_kinds(uint32_t kind_a, uint32_t kind_b);
  // The tube's radius; the shape is marked when it changes.
  void set_tube_radius(float radius);
  // The drawing mode of the geometry (1 to 4); the shape is marked when it
  // changes.
  void set_geometry_mode(uint32_t mode);

  // ---- strands ----
  // At most four strands: a larger count is taken as four.
  void set_strand_count(int32_t n);
  void ensure_strand();
  void init_strand(uint32_t k);
  void init_strand_closed(uint32_t k);
  void set_strand_width_offset(float x);
  void refresh_strands_animated();
  // Each allocated strand's vectors sized to the point count, so nothing
  // that walks the points reads past them.
  void fit_strands_to_points();

  // ---- nodes and lists ----
  void link_node(polytube_node* node);
  void unlink_node(polytube_node* node);
  void update_list();
  void unlink();

  // ---- fields, in order ----
  polytube* list_next;
  polytube* list_prev;
  uint8_t reversed;
  uint8_t strands_animated;
  uint8_t additive;
  uint8_t tentacle_external;
  polytube_geometry geometry;
  float tube_radius;
  float strand_width_offset;
  uint32_t num_sides;
  float tiles_per_meter;
  float max_length;
  float v_speed;
  float v_offset;
  std::vector<polytube_wobble_point> wobble_points;
  uint32_t follow_a;
  uint32_t follow_b;
  float follow_slack;
  uint32_t render_color;
  float render_alpha;
  tentacle_state* tentacle;
  polytube_node_list linked_nodes;
  uint32_t anchor_entity;
  std::vector<uint32_t> attached_entities;
  polytube_strand* strand_ptrs[polytube_max_strands];
  std::vector<vector3d> frame_normals;
  int32_t strands_allocated;
  int32_t strands_used;
  uint8_t extra_scene;
  int32_t mesh_sides_index;
  int32_t mesh_segments_index;
  uint8_t lod_enabled;
  nglMesh* mesh;
  float width_scale;
  // Indices into the renderer's two polytube tables. TODO(render): what
  // the two tables hold is not known, so the draw reads neither.
  uint32_t render_kind_a;
  uint32_t render_kind_b;
  uint8_t collide;  // the tube takes part in collision queries
  // Skinning by a tentacle's bones: the flag, and the matrices (in the
  // tube's space, anchor first) the tentacle lends; null when none.
  // TODO(render): how the draw skins a tube by them is not known.
  uint8_t bone_mode = 0;
  const matrix4x4* bone_matrices = nullptr;

 private:
  void advance_wobble(polytube_wobble_point& w, vector3d& point, float dt);
};

// The two lists. Every move between them is made under one lock; the walk
// reads each polytube's next link before its update, so a polytube may move
// during its own update.
polytube* polytube_active_list_head();
polytube* polytube_passive_list_head();
recursive_lock& polytube_list_lock();

// Once per frame from the world frame: the shared noise, the released
// meshes, then every polytube of the active list (frame advance, bounds,
// regions) and of the passive list (bounds and regions).
void polytube_list_frame_advance(float dt);
