#pragma once
// The hero's hop over a low obstacle he runs into head-on: a kerb, a
// barrier, a car. The activation measures the obstacle the player
// interface's obstacle probe found with a few line checks, lays a spline of
// four points over it and decides how the hop ends: landing beyond it,
// jumping on from it, or staying on its top. Each frame the hero follows
// the path (or the animation carries him towards the chosen point), the
// animation's rate is kept in step with the path, and the hop ends by a
// landing, a jump or success. A movable obstacle (an entity) is measured in
// its own frame and the hero is parented to it, so a moving car carries the
// whole hop along.

#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/entities/filters/collision_filters.h"

class entity_base;
struct spline_path;

// The name an obstacle's animations know it by when it has a variant:
// the hash of "%s_%s" over the two hashes printed as "0x%08x" (the base
// name's first). Without a variant (h2 the empty hash) the base name
// itself. The hop and the synchronised avoid both name their obstacle so.
string_hash hop_obstacle_type_name(uint32_t h1, uint32_t h2);

// The skeleton-type name of an obstacle entity: a vehicle's skeleton name
// joined with its variant record's, a conglomerate's skeleton name, an
// actor's record name; the empty hash for anything else (and for null).
string_hash hop_obstacle_skeleton_type(entity_base* obstacle);

// The probes of a movable obstacle see that one entity and nothing else.
class hoppable_static_entfilter_t final : public local_collision::entfilter_base {
 public:
  explicit hoppable_static_entfilter_t(entity_base* e) : only(e) {}
  bool accept(entity_base* entity, entity_base*, const local_collision_query*) const override {
    return entity != nullptr && entity == only;
  }
  entity_base* only;
};

class plr_loco_obstacle_hop_state : public enhanced_state {
  MASH_CLASS(plr_loco_obstacle_hop_state, "plr_loco_obstacle_hop_state", enhanced_state)

 public:
  plr_loco_obstacle_hop_state() : obstacle(0), path(nullptr) {}
  ~plr_loco_obstacle_hop_state() override;

  // A loaded hop holds no callback of this run.
  void post_unmash() override;
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Hero state 20, always written.
  virtual void register_state_id();
  // The animation's play rate for the time left on the path.
  virtual void update_play_rate();
  // The hero on the path at the time elapsed (or the animation's target).
  virtual void update_position();
  // The obstacle's frame: (q - o) on its three axes, and back; the zero
  // vector once its handle no longer resolves.
  virtual vector3d to_local(const vector3d& q);
  virtual vector3d to_world(const vector3d& q);
  virtual uint32_t exit_jump();
  virtual uint32_t exit_land();
  // The hero moves with the parent (none: detached).
  virtual void attach_to_obstacle(entity_base* parent);

  // The hop's start speed for the hero's smoothed speed: 1.4 times it,
  // within [5, 8.5].
  static float hop_speed(float smoothed_speed);
  // The path parameter for the time: elapsed over duration within [0, 1];
  // a path without duration is already at its end.
  static float path_parameter(float elapsed, float duration);

  entity_handle obstacle;
  vector3d top_point;
  vector3d middle_point;
  vector3d end_point;
  vector3d hop_direction;
  vector3d hop_velocity;
  uint8_t exit_chosen;
  uint8_t pad_hop_[3];
  int32_t finished_frames;
  int32_t exit_code;
  event_callback_ref destination_reached;
  float elapsed;
  float duration;
  spline_path* path;

 private:
  void measure_entity(entity_base* e, const vector3d& up, const vector3d& contact);
  void measure_static(const vector3d& up, const vector3d& contact);
  void free_path();
  // The obstacle no longer resolves though the hop was measured on it.
  bool obstacle_lost();
};
static_assert(sizeof(plr_loco_obstacle_hop_state) == 160);
static_assert(offsetof(plr_loco_obstacle_hop_state, obstacle) == 64);
static_assert(offsetof(plr_loco_obstacle_hop_state, exit_chosen) == 128);
static_assert(offsetof(plr_loco_obstacle_hop_state, destination_reached) == 140);
static_assert(offsetof(plr_loco_obstacle_hop_state, path) == 156);
