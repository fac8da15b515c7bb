#pragma once
// The locomotion layer of flying actors. The flight states say where the
// flyer wants to go this frame (`desired_move`); the flight motion
// compensator turns that into a step (gait speed, slower in turns,
// acceleration limits), sweeps it against the world and moves the actor;
// each AI frame the layer turns and tilts the actor by a bank and a pitch
// that follow the movement, keeps the physical velocity from drifting,
// integrates timed impulses into the flight velocity and runs the flight
// sounds. The fast flyers use the swift variant, whose destination requests
// re-plan through the actor's path.
//
// Tunables live in the layer's parameter list and are read by name with
// their defaults each time, so scripts can change them on a live flyer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/locomotion/loco_inode.h"
#include "core/math/vector3d.h"

class flight_mocomp;
struct local_collision_primitive;
namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

// A timed push of the flight velocity.
struct flight_impulse {
  uint32_t word;
  vector3d direction;
  float rate;       // velocity per second, per unit of direction
  float remaining;  // seconds
};
static_assert(sizeof(flight_impulse) == 24);

class flight_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(flight_layer_inode, "flight_layer_inode", loco_inode)

 public:
  flight_layer_inode();
  // A loaded layer: its impulse list is made at post_unmash (the word in
  // the data names nothing of this run).
  explicit flight_layer_inode(mash_in_place_t t) : loco_inode(t) { impulses = nullptr; }
  // Stops the flight loop before the base goes.
  ~flight_layer_inode() override;

  // The base's set-up, the flight state cleared, "loco_inode_type" 3, then
  // reset_flight.
  void post_unmash() override;
  // Stops, then the base's release.
  void release_members() override;
  void frame_advance(float dt) override;
  // The state named "Fly", gravity and standing off, the start position
  // kept and the flight loop started.
  void make_active() override;
  resource_key get_machine_id() const override;
  bool flies() const override { return true; }
  bool keeps_to_ground() const override { return false; }
  bool is_surface_based() const override { return false; }

  // The base's reset, the avoidance signs cleared and pending impulses
  // dropped.
  virtual void reset_flight();

  // The per-frame bank, pitch and orientation of the actor.
  void update_attitude(float dt);
  // Posts "start_flight_loop" once.
  void start_flight_sound();
  // Posts "stop_flight_loop", and frees the impulses.
  void stop();
  // The impulses of the frame, then their deceleration and the clamp.
  void integrate_impulses(float dt);

  // ---- The step of the flight motion compensator.
  // The tunables a step reads, all in one hold of the parameter lock (a
  // step would otherwise take it a dozen times).
  struct step_tunables {
    float walk_speed, run_speed, sprint_speed, flee_speed;
    float speed_modifier;
    float max_velocity;
    float acceleration, deceleration;  // not positive: no limit
    bool simple_helicopter;
    bool slow_in_turns;
    bool reverse;
    bool force_checks;
    bool avoid_entities;
  };
  step_tunables read_step_tunables();
  // The simple-helicopter style: along desired_move at the gait speed.
  void simple_helicopter_step(float dt);
  void simple_helicopter_step(float dt, const step_tunables& t);
  // Speed limits, collision and the movement of a wanted move.
  void apply_flight_step(const vector3d& move, float dt);
  void apply_flight_step(const vector3d& move, float dt, const step_tunables& t);
  // The slide of a move along what it hits, and a descent's stop above the
  // floor.
  void resolve_flight_collision(vector3d& move, float radius, local_collision_primitive* candidates);
  void resolve_flight_collision(vector3d& move, float radius, local_collision_primitive* candidates,
                                const step_tunables& t);
  // The stored velocity limited to "max_velocity".
  void limit_velocity();
  void limit_velocity(float max_velocity);
  // The gait speed of a goto speed (walk, run, sprint, flee).
  static float gait_speed(float goto_speed, const step_tunables& t);

  // ---- Obstacle steering (flight_steering.cpp).
  // The point to head for this frame on the way to `goal`: the goal, or a
  // point at its distance in the avoidance direction. Updates the avoidance
  // memory; returns `steer_point`.
  const vector3d& steer_around_obstacles(const vector3d& goal, float dt);
  bool is_avoiding() const { return avoid_side != 0.0f || avoid_vertical != 0.0f; }

  // The layer's tunables by name hash, with their defaults.
  float param_float(uint32_t name, float fallback);
  int32_t param_int(uint32_t name, int32_t fallback);

  vector3d flight_velocity;  // units per second
  float flight_speed;
  vector3d steer_point;
  vector3d start_position;
  vector3d desired_move;  // this frame's wanted displacement; zero: hold still
  vector3d avoid_reference;
  float avoid_side;      // -1, 0 or +1
  float avoid_vertical;  // -1, 0 or +1
  uint8_t bank_sound_armed;
  uint8_t pad_flight_a[3];
  float bank_angle;
  float target_bank;
  float bank_weight;
  float pitch_weight;
  float pitch_angle;
  float target_pitch;
  uint8_t flight_sound_playing;
  uint8_t pad_flight_b[3];
  float turn_ramp;
  float last_turn_step;
  float impulse_decel;  // -1: none
  uint8_t impulses_active;
  uint8_t pad_flight_c[3];
  std::vector<flight_impulse>* impulses;  // owned

 protected:
  // The flight state of a fresh or loaded layer, and its layer type.
  void init_flight(int32_t layer_type);
  // The step's collision sweep and the move of the actor.
  void move_actor(vector3d m, float dt, const step_tunables& t);
};
static_assert(sizeof(flight_layer_inode) == 304);
static_assert(offsetof(flight_layer_inode, flight_velocity) == 176);
static_assert(offsetof(flight_layer_inode, desired_move) == 216);
static_assert(offsetof(flight_layer_inode, bank_angle) == 252);
static_assert(offsetof(flight_layer_inode, impulses) == 296);

// The fast flyers' layer: its destination requests re-plan on the path.
class swift_flight_layer_inode : public flight_layer_inode {
  MASH_CLASS_GLUE(swift_flight_layer_inode, "swift_flight_layer_inode", flight_layer_inode)

 public:
  swift_flight_layer_inode();
  explicit swift_flight_layer_inode(mash_in_place_t t) : flight_layer_inode(t) {}

  // The flight layer's set-up, then "loco_inode_type" 7.
  void post_unmash() override;
  resource_key get_machine_id() const override;
  void set_destination(const vector3d& point) override;
  // A straight one-leg route on the core's path from `from` to `to` (the
  // path's stored goal when null), when the line between them is free; the
  // flag word's direct_route bit tells which kind the path holds
  // (fast_flyer_state.cpp).
  bool plan_direct_route(const vector3d& from, const vector3d* to);

  // The flag word's bit while the path holds a straight route.
  static constexpr uint32_t direct_route = 0x2000000;
};
static_assert(sizeof(swift_flight_layer_inode) == 304);

// The filters the flight queries share: solid entities other than capsules
// (with "avoid_entities"), else no entity; static geometry by its sphere
// test (gathers) or its line-segment test (line checks).
const local_collision::entfilter_base* flight_entity_filter(bool avoid_entities);
const local_collision::static_colgeom_filter_base* flight_static_sphere_filter();
const local_collision::static_colgeom_filter_base* flight_static_line_filter();

// The core's fast-flyer layer (kind 40), else null.
swift_flight_layer_inode* find_swift_flight_layer(const ai_core* core);

// The core's active layer when it is one of the two flight layers, else null.
flight_layer_inode* active_flight_layer(const ai_core* core);

// The flight motion compensator's frame, once its orientation step has run,
// and its binding, which switches the owner's gravity off (the app's logic
// answers install both as the AI's answers to the compensator).
void flight_mocomp_step(flight_mocomp& mocomp, float dt);
void flight_mocomp_bound(flight_mocomp& mocomp);
void bind_flight_layer_mash_classes();
