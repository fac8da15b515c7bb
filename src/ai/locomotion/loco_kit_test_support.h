#pragma once
// The locomotion kit: one AI actor that really walks, headless, for the
// tests and benchmarks of the layers and goto states.
//
// - The actor (ai_test::ai_actor) with its AI core and the modules asked
//   for by class hash (add_inode): by default the animation module on the
//   scripted ALS stand-in, the biped layer (made the active layer, its
//   walking set-up done) and the path module.
// - The layer machines "biped_layer" and "unmoving_layer" (loco_graphs.h)
//   in a pack of their own, in the resource context while the kit lives, so
//   the core builds its locomotion machine from them; the AI's state classes
//   and the goto states bound.
// - A kinematic mover standing in for the animation and its motion
//   compensators: after each AI frame the actor moves DESIRED_SPEED along
//   DESIRED_MOVEMENT_DIR (nothing while `blocked`) and turns toward
//   DESIRED_FORWARD_VECTOR by at most TURN_RATE x TURN_RATE_MULTIPLIER
//   radians a second.
// - A scripted path request for every ai_path while the kit lives: a
//   computed path follows `path_route` (straight segments, visiting order)
//   and then heads for its goal; `failures_to_inject` requests fail in turn;
//   `path_request_flags` become each computed path's request flags.
//
// Needs the entity world of a test fixture (entity_test::world_fixture or
// one like it); make the kit after its set-up and let it go before its
// tear-down. One kit at a time. Header-only: tests and benchmarks include
// it (it builds on test support of the AI and the pack system).

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <algorithm>
#include <cmath>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/walking/goto_states.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/ai_resource_handlers.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "fixtures/anim_graphs/loco_graphs.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

struct loco_kit_options {
  bool with_als = true;
  bool with_biped_layer = true;
  bool with_quad_path = true;
  vector3d start{0.0f, 0.0f, 0.0f};
  vector3d facing{0.0f, 0.0f, 1.0f};
  // The scripted animation keeps every request and write for the test to
  // read; long runs (benchmarks) drop them once the mover has read them.
  bool keep_animation_writes = true;
};

// The kit's world: the layer machines' pack in the resource context, the
// state classes bound, and the scripted path requests of every ai_path. One
// at a time. `more_resources` adds a test's own resources (its behaviour
// graphs) to the same pack, so the machines it runs find the layers.
class loco_world {
 public:
  explicit loco_world(const std::function<void(pack_writer&)>& more_resources = nullptr);
  ~loco_world();
  loco_world(const loco_world&) = delete;
  loco_world& operator=(const loco_world&) = delete;

  // ---- the scripted path requests
  std::vector<vector3d> path_route;  // visiting order, copied into each path computed
  uint32_t failures_to_inject = 0;   // the next so many requests fail
  uint32_t path_request_flags = 0;
  uint32_t path_requests = 0;        // requests seen
  // Points of a path still to visit (reverse order: the back is next).
  std::vector<vector3d>& remaining(const ai_path* path);

 private:
  std::unique_ptr<pack_test::loaded_pack> pack_;
  std::unique_ptr<resource_context_scope> scope_;
  std::unordered_map<const ai_path*, std::vector<vector3d>> routes_;
};

// One walking actor; any number live in one loco_world (each goes before
// the world does).
class loco_walker {
 public:
  explicit loco_walker(const loco_kit_options& options = {});
  ~loco_walker();
  loco_walker(const loco_walker&) = delete;
  loco_walker& operator=(const loco_walker&) = delete;

  // A module of the class (its hash) added to the core; null for a class
  // the kit cannot make or a kind the core already has.
  info_node* add_inode(uint32_t class_hash);

  // One AI frame as the game runs it: the active layer's frame (the inode
  // pass), the core's frame (machines), then the mover.
  void frame(float dt);
  // The mover's half of a frame, for a caller whose AI frame ran the
  // modules and machines: the animation's writes taken, then the move.
  void move_after_ai_frame(float dt);
  // Frames until the locomotion result is no longer 106 or `limit` frames
  // ran; the frames run.
  uint32_t run_until_done(float dt, uint32_t limit);

  // The core's navigation request (defaults: the layer's speed and radius).
  bool navigate_to(const vector3d& point, float speed = -1.0f, float radius = -1.0f, bool allow_fallback = false,
                   bool direct = false);
  // A route in visiting order (the kit reverses it for the layer).
  bool navigate_route(const std::vector<vector3d>& visiting_order, float speed = -1.0f, float radius = -1.0f);

  vector3d position() const;
  vector3d forward() const;
  void place(const vector3d& at, const vector3d& facing);
  uint32_t result() const;

  // ---- the mover
  bool blocked = false;
  float desired_speed = 0.0f;
  vector3d movement_dir{0.0f, 0.0f, 0.0f};
  vector3d wanted_forward{0.0f, 0.0f, 0.0f};
  float turn_rate = 0.0f;
  float turn_rate_multiplier = 1.0f;

  als_stand_in::scripted_system anim;  // outlives the actor's modules
  ai_test::ai_actor actor{"loco_kit_actor"};
  ai_core* core = nullptr;
  als_inode* als = nullptr;
  biped_layer_inode* biped = nullptr;
  quad_path_inode* quad_path = nullptr;

 private:
  void take_animation_writes();
  void move(float dt);

  size_t float_seen_ = 0;
  size_t vector_seen_ = 0;
  bool keep_writes_ = true;
};

// The world and one walker.
class loco_kit : public loco_world, public loco_walker {
 public:
  explicit loco_kit(const loco_kit_options& options = {}) : loco_world(), loco_walker(options) {}
};

// ---- the definitions ----

namespace loco_kit_detail {

inline loco_world* the_kit = nullptr;


inline bool scripted_compute(ai_path& path, uint32_t handle, const vector3d& start, const vector3d& goal, uint32_t,
                      uint32_t) {
  loco_world* kit = the_kit;
  path.owner = handle;
  path.start_point = start;
  path.goal = path.segment_goal = goal;  // as a real request sets them
  path.request_flags = kit->path_request_flags;
  std::vector<vector3d>& left = kit->remaining(&path);
  left.clear();
  ++kit->path_requests;
  if (kit->failures_to_inject > 0) {
    --kit->failures_to_inject;
    path.set_status(ai_path_status_failed, "scripted failure");
    return true;
  }
  path.set_status(ai_path_status_ok, "OK");
  left.assign(kit->path_route.rbegin(), kit->path_route.rend());
  return true;
}

inline bool scripted_has_points(const ai_path& path) { return !the_kit->remaining(&path).empty(); }

inline vector3d scripted_current_point(ai_path& path, const vector3d&) {
  std::vector<vector3d>& left = the_kit->remaining(&path);
  return left.empty() ? path.goal : left.back();
}

inline void scripted_advance(ai_path& path, const vector3d&) {
  std::vector<vector3d>& left = the_kit->remaining(&path);
  if (!left.empty()) left.pop_back();
}

inline const ai_path_follow_stand_in scripted_follow{scripted_has_points, scripted_current_point, scripted_advance};

// Turns `from` toward `to` (both unit, in the ground plane or not) by at
// most `angle` radians.
inline vector3d turned_toward(const vector3d& from, const vector3d& to, float angle) {
  const float c = std::clamp(vector3d_dot(from, to), -1.0f, 1.0f);
  const float between = std::acos(c);
  if (between <= angle || between < 1e-6f) return to;
  const float t = angle / between;
  vector3d v(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t);
  const float l = v.length();
  return l > 1e-6f ? vector3d(v.x / l, v.y / l, v.z / l) : from;
}

}  // namespace loco_kit_detail

inline loco_world::loco_world(const std::function<void(pack_writer&)>& more_resources) {
  loco_kit_detail::the_kit = this;
  compute_path_handler = loco_kit_detail::scripted_compute;
  ai_path_follow_handler = &loco_kit_detail::scripted_follow;

  bind_param_mash_classes();
  bind_ai_state_classes();
  bind_goto_state_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  pack_writer w;
  loco_graphs_add(w);
  if (more_resources) more_resources(w);
  pack_ = std::make_unique<pack_test::loaded_pack>(w);
  {
    resource_context_scope load(&pack_->slot);
    while (pack_->slot.load_step(nullptr)) {
    }
  }
  scope_ = std::make_unique<resource_context_scope>(&pack_->slot);
}

inline loco_world::~loco_world() {
  scope_.reset();
  if (pack_) pack_->slot.unload_step(nullptr);
  pack_.reset();
  resource_handler_table_reset();
  compute_path_handler = nullptr;
  ai_path_follow_handler = nullptr;
  loco_kit_detail::the_kit = nullptr;
}

inline std::vector<vector3d>& loco_world::remaining(const ai_path* path) { return routes_[path]; }

inline loco_walker::loco_walker(const loco_kit_options& options) {
  keep_writes_ = options.keep_animation_writes;
  core = actor.core;
  core->owner = &actor;
  place(options.start, options.facing);
  if (options.with_als) als = static_cast<als_inode*>(add_inode(als_inode::mash_class_hash));
  if (options.with_quad_path) quad_path = static_cast<quad_path_inode*>(add_inode(quad_path_inode::mash_class_hash));
  if (options.with_biped_layer) {
    biped = static_cast<biped_layer_inode*>(add_inode(biped_layer_inode::mash_class_hash));
    core->locomotion_layer = biped;
    biped->make_active();
  }
  anim.base.current = string_hash("Idle_Walk_Run").value;
}

inline loco_walker::~loco_walker() {
  core->locomotion_layer = nullptr;
  while (!core->machines.empty()) core->destroy_machine(core->machines.back().machine);
  core->locomotion_machine = nullptr;
}

inline info_node* loco_walker::add_inode(uint32_t class_hash) {
  info_node* module = nullptr;
  if (class_hash == als_inode::mash_class_hash) {
    auto* a = new als_inode();
    a->system = &anim.system;
    module = a;
  } else if (class_hash == biped_layer_inode::mash_class_hash) {
    auto* layer = new biped_layer_inode();
    layer->post_unmash();
    module = layer;
  } else if (class_hash == unmoving_layer_inode::mash_class_hash) {
    auto* layer = new unmoving_layer_inode();
    layer->post_unmash();
    module = layer;
  } else if (class_hash == quad_path_inode::mash_class_hash) {
    auto* q = new quad_path_inode();
    q->post_unmash();
    module = q;
  } else if (class_hash == avoidance_inode::mash_class_hash) {
    module = new avoidance_inode();
  }
  if (module == nullptr) return nullptr;
  info_node* held = core->add_inode(module);
  if (held != module) {
    delete module;
    return nullptr;
  }
  // The animation module took the actor's system on binding; the kit's
  // scripted one stands in for it.
  if (class_hash == als_inode::mash_class_hash) static_cast<als_inode*>(module)->system = &anim.system;
  return module;
}

inline void loco_walker::place(const vector3d& at, const vector3d& facing) {
  matrix4x4 m;
  m.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), at);
  actor.set_abs_po(m);
}

inline vector3d loco_walker::position() const {
  vector3d p;
  actor.get_abs_position(p);
  return p;
}

inline vector3d loco_walker::forward() const {
  const matrix4x4& m = *actor.world_po;
  return vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
}

inline uint32_t loco_walker::result() const { return core->locomotion_result; }

inline bool loco_walker::navigate_to(const vector3d& point, float speed, float radius, bool allow_fallback, bool direct) {
  return core->navigate_to(point, speed, radius, false, allow_fallback, direct, false);
}

inline bool loco_walker::navigate_route(const std::vector<vector3d>& visiting_order, float speed, float radius) {
  std::vector<vector3d> reversed(visiting_order.rbegin(), visiting_order.rend());
  return core->request_navigation(reversed.data(), static_cast<uint32_t>(reversed.size()), speed, radius, false,
                                  false, false, false);
}

inline void loco_walker::frame(float dt) {
  if (loco_inode* layer = core->locomotion_layer) layer->frame_advance(dt);
  core->frame_advance(dt);
  move_after_ai_frame(dt);
}

inline void loco_walker::move_after_ai_frame(float dt) {
  take_animation_writes();
  move(dt);
}

inline uint32_t loco_walker::run_until_done(float dt, uint32_t limit) {
  uint32_t frames = 0;
  while (frames < limit) {
    frame(dt);
    ++frames;
    if (core->locomotion_result != NO_EXIT && core->locomotion_machine == nullptr &&
        core->locomotion_request == 0)
      break;
  }
  return frames;
}

inline void loco_walker::take_animation_writes() {
  const auto& floats = anim.base.float_writes;
  for (; float_seen_ < floats.size(); ++float_seen_) {
    const auto& [index, value] = floats[float_seen_];
    if (index == als_var::DESIRED_SPEED) desired_speed = value;
    if (index == als_var::TURN_RATE) turn_rate = value;
    if (index == als_var::TURN_RATE_MULTIPLIER) turn_rate_multiplier = value;
  }
  const auto& vectors = anim.base.vector_writes;
  for (; vector_seen_ < vectors.size(); ++vector_seen_) {
    const auto& [index, value] = vectors[vector_seen_];
    if (index == als_var::DESIRED_MOVEMENT_DIR) movement_dir = value;
    if (index == als_var::DESIRED_FORWARD_VECTOR) wanted_forward = value;
  }
  if (!keep_writes_) {
    anim.base.float_writes.clear();
    anim.base.vector_writes.clear();
    anim.base.requests.clear();
    float_seen_ = vector_seen_ = 0;
  }
}

inline void loco_walker::move(float dt) {
  vector3d at = position();
  if (!blocked && desired_speed > 0.0f) {
    at.x += movement_dir.x * desired_speed * dt;
    at.y += movement_dir.y * desired_speed * dt;
    at.z += movement_dir.z * desired_speed * dt;
  }
  // A wanted facing too short to turn to keeps the current forward.
  vector3d facing = forward();
  const float turn = std::fabs(turn_rate * turn_rate_multiplier) * dt;
  if (turn > 0.0f && wanted_forward.length() >= 1e-4f) {
    const float l = wanted_forward.length();
    const vector3d want(wanted_forward.x / l, wanted_forward.y / l, wanted_forward.z / l);
    facing = loco_kit_detail::turned_toward(facing, want, turn);
  }
  place(at, facing);
}
