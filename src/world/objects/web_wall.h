#pragma once
// A web wall: the sheet of web the hero and scripts stretch across a gap.
// Eight spokes run from a centre to anchors found by probing the
// surroundings, then 64 spiral strands are laid one per 1/60 s while the
// wall builds. Every strand is an ordinary polytube the wall owns; the wall
// itself draws nothing.
//
// The collision side is web_wall_mesh (the one run-time builder of the
// wall's thin hull: 8 vertices, 12 triangles); the actor's colgeom slot holds
// loaded collision geometry only, so the wall keeps the mesh beside it.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/actor/actor.h"

class polytube;
struct web_wall_mesh;

inline constexpr uint32_t web_wall_probe_count = 8;
inline constexpr int32_t web_wall_spiral_count = 64;
inline constexpr int32_t web_wall_finished_step = 65;
inline constexpr float web_wall_spiral_interval = 1.0f / 60.0f;
inline constexpr float web_wall_strand_radius = 0.12f;
inline constexpr uint32_t web_wall_strand_sides = 2;
inline constexpr float web_wall_strand_tiles_per_metre = 1.5f;
inline constexpr float web_wall_spoke_slack = 0.01f;
inline constexpr float web_wall_spiral_slack = 0.25f;

// Probe i's direction as multiples (s, t) of the plane axes A and B; not
// normalised, so the outer probes reach further than the inner ones.
struct web_wall_probe_dir {
  float s;
  float t;
};
inline constexpr web_wall_probe_dir web_wall_probe_dirs[web_wall_probe_count] = {
    {-1.0f, -0.5f}, {-1.0f, -0.25f}, {-1.0f, 0.25f}, {-1.0f, 0.5f},
    {1.0f, 0.5f},   {1.0f, 0.25f},   {1.0f, -0.25f}, {1.0f, -0.5f},
};

// The line test a probe runs: true with the hit point on a hit. The default
// is the collision world's line check with the beam-blocking filters; tests
// install their own.
using web_wall_probe_fn = bool (*)(const vector3d& from, const vector3d& to, vector3d* hit);
bool web_wall_probe_world(const vector3d& from, const vector3d& to, vector3d* hit);
extern web_wall_probe_fn g_web_wall_probe;

// The hull's vertex order (anchors 0, 3, 4, 7, less then plus a quarter of
// the depth axis) and its twelve triangles.
inline constexpr uint32_t web_wall_hull_triangles[12 * 3] = {
    0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 1, 6, 5, 1, 2, 6, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6,
};

class web_wall : public actor {
 public:
  web_wall(string_hash id, uint32_t initial_flags);
  ~web_wall() override;
  web_wall(const web_wall&) = delete;
  web_wall& operator=(const web_wall&) = delete;

  bool is_web_wall() const override { return true; }
  void set_visible(bool on, bool keep) override;
  uint32_t get_flavor() const override { return 26; }  // "WEB_WALL"
  uint32_t get_object_size() const override { return sizeof(web_wall); }
  uint32_t get_size() const override { return sizeof(web_wall); }
  void frame_advance(float dt) override { frame_update(dt); }
  void render(float) override {}  // the strands draw themselves

  // Builds the web; false (and nothing changed) while building, false with
  // the wall cleared and hidden when a probe misses.
  bool fire(const vector3d& at, const vector3d& a, const vector3d& b, const vector3d& depth, float distance,
            float probe_length);
  // Fires from the entity behind the handle: the centre lies `distance`
  // along its facing and 1 up, the web in its right-up plane. False for a
  // dead handle, while building, or (cleared) when the way to the centre is
  // blocked.
  bool fire_at_entity(uint32_t entity_handle, float distance, float probe_length);
  void clear();
  // One build step: at most one spiral strand per call.
  void frame_update(float dt);
  void set_material(const char* name);
  bool is_active() const { return active != 0; }
  bool is_building() const { return build_step < web_wall_spiral_count; }
  // The hull's eight vertices relative to the centre.
  void hull_vertices(vector3d out[8]) const;

  // ---- fields, in order ----
  web_wall* next_wall = nullptr;
  web_wall* prev_wall = nullptr;
  uint32_t target = 0;
  vector3d centre{};
  vector3d depth_axis{};
  vector3d anchors[web_wall_probe_count]{};
  polytube* spokes[web_wall_probe_count]{};
  polytube* spiral[web_wall_spiral_count]{};
  vector3d build_point{};
  uint8_t active = 0;
  int32_t build_step = 0;
  float build_timer = 0.0f;
  char material_name[256]{};
  uint32_t collide_callback_id = 0;
  web_wall_mesh* hull = nullptr;

 private:
  polytube* create_strand(const vector3d& p, const vector3d& q, float slack);
  void build_hull();
  void unlink_wall();
};

// The heads of the two wall lists; a wall is in at most one.
web_wall* web_walls_visible_head();
web_wall* web_walls_hidden_head();
// The per-frame job: every visible wall's build step with dt times the
// wall's time factor (its time interface's scale, else the world clock's),
// which the world gives; no factor function means a factor of 1.
using web_wall_time_factor_fn = float (*)(const entity_base* wall, const void* context);
void web_walls_frame_update(float dt, web_wall_time_factor_fn factor = nullptr, const void* context = nullptr);

// The world objects' set-up steps that script-made objects go through; each
// also records its call ("world_objects" channel of the call log). A
// polytube is emptied and hidden, then shown; a web wall is cleared.
void world_objects_setup_polytube(polytube* tube);
void world_objects_switch_on_polytube(polytube* tube);
void world_objects_setup_web_wall(web_wall* wall);
