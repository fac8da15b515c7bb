#pragma once
// The rigid-body engine's shared records and the world that owns them.
//
// One world exists at a time. It is built from a phys_mem_info into a single
// 16-aligned block: the world record first, then one fixed pool per record
// kind and the two pulse-sum buffers the collision pass fills with contact
// points. Records are plain structures and every operation is a free
// function (or a plain member function) over the global world; nothing here
// has a virtual operation, and nothing is allocated after the world exists.
//
// Records in use are kept packed at the front of their pool's slot array:
// releasing one moves the last record in use into its slot, so every walk
// goes over slots 0 .. count-1 and meets only live records.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct rigid_body;
struct user_rigid_body;

// The solver's own records (rows, manifolds, bodies of an island sub-step).
// The solver defines them; the context below only holds list pointers.
struct solver_body;
struct solver_row;
struct solver_point_row;
struct solver_angular_row;
struct solver_wheel_rows;
struct solver_contact_manifold;

// ---- sizes of the pools ----

// Ten counts, in this order; zero from the constructor. A count of 0 or less
// leaves its pool without storage, so every allocation from it fails.
struct phys_mem_info {
  int32_t m_num_rigid_body = 0;
  int32_t m_num_user_rigid_body = 0;
  int32_t m_num_pulse_sum = 0;  // bytes of each of the two pulse-sum buffers
  int32_t m_num_rbc_point = 0;
  int32_t m_num_rbc_hinge = 0;
  int32_t m_num_rbc_dist = 0;
  int32_t m_num_rbc_ragdoll = 0;
  int32_t m_num_rbc_wheel = 0;
  int32_t m_num_rbc_angular_actuator = 0;
  int32_t m_num_rbc_contact = 0;
};
static_assert(sizeof(phys_mem_info) == 40);
static_assert(offsetof(phys_mem_info, m_num_rbc_contact) == 36);

// ---- the pool record ----

// storage: `capacity` records end to end; slots: the records, in use first;
// places: entry k is the slot of the k-th record of the storage.
struct phys_pool {
  uint8_t* storage;
  void** slots;
  int32_t* places;
  int32_t capacity;
  int32_t count;
};
static_assert(sizeof(phys_pool) == 20);

// A bump buffer over bytes of the world block (the pulse-sum buffers) or of a
// block of the game's (the body scratch array).
struct phys_byte_buffer {
  uint8_t* begin;
  uint8_t* end;
  uint8_t* current;
  uint8_t* mark;
};
static_assert(sizeof(phys_byte_buffer) == 16);

// ---- pulse sums ----

// A stored impulse per second with the step stamp it was stored under; it
// counts only while its stamp is the current one. Stamp -1: no history.
struct phys_pulse_sum {
  uint32_t stamp;
  float impulse;
};
static_assert(sizeof(phys_pulse_sum) == 8);

inline constexpr uint32_t phys_pulse_sum_none = 0xFFFFFFFFu;

// ---- contact-point blocks ----

// The two pulse sums of one contact point.
struct phys_contact_pulse {
  phys_pulse_sum normal;
  phys_pulse_sum friction;
};
static_assert(sizeof(phys_contact_pulse) == 16);

// The header of a block of contact points of one body pair, carved 16-aligned
// from the pulse-sum buffer being filled; the points and their pulse sums
// follow it in the same buffer. The manifold builder fills it; the step reads
// the point count and the chain link; the contact rows read the rest.
struct alignas(16) phys_contact_block {
  vector4 normal;  // world axes, from the contact's first body to its second
  uint32_t unused[4];
  float friction;
  float restitution;
  float max_bounce_speed;
  uint32_t flags;  // phys_contact_block_may_fail
  uint32_t point_count;
  vector4* points_a;  // on the first body, its axes, relative to its position
  vector4* points_b;  // on the second body
  phys_contact_pulse* pulses;
  phys_contact_block* next;
  uint32_t pair_word;
};
static_assert(offsetof(phys_contact_block, friction) == 32);
static_assert(offsetof(phys_contact_block, point_count) == 48);
static_assert(offsetof(phys_contact_block, points_a) == 52);
static_assert(offsetof(phys_contact_block, next) == 64);
static_assert(offsetof(phys_contact_block, pair_word) == 68);
static_assert(sizeof(phys_contact_block) == 80);

inline constexpr uint32_t phys_contact_block_may_fail = 0x2;

// ---- the solver context ----

// Lives inside the world. The step fills the first six fields before it hands
// the islands to the solver; the solver owns the rest (its iteration stamps,
// sweep counts, the arena over the body scratch block and its lists).
struct phys_solver_context {
  // filled by the step
  uint32_t stamp;      // the world step stamp at the start of the sub-step
  uint32_t new_stamp;  // stamp + the largest island sub-step count
  int32_t pass1_iterations;
  int32_t pass2_iterations;
  rigid_body* island_list;  // first island root, linked by next_island
  int32_t island_body_count;
  // the solver's
  uint32_t current_stamp;
  uint32_t next_stamp;
  int32_t pass1_sweeps;
  int32_t pass2_sweeps;
  float pass1_tolerance;
  float pass2_tolerance;
  float h;
  uint8_t* arena_begin;
  uint8_t* arena_end;
  uint8_t* arena_cursor;
  uint8_t* arena_mark;
  solver_body* body_head;
  solver_body* body_tail;
  solver_row* row_head;
  solver_row* row_tail;
  solver_point_row* point_row_head;
  solver_point_row* point_row_tail;
  solver_angular_row* angular_row_head;
  solver_angular_row* angular_row_tail;
  solver_wheel_rows* wheel_rows_head;
  solver_wheel_rows* wheel_rows_tail;
  solver_contact_manifold* manifold_head;
  solver_contact_manifold* manifold_tail;
};
static_assert(offsetof(phys_solver_context, island_list) == 16);
static_assert(offsetof(phys_solver_context, current_stamp) == 24);
static_assert(offsetof(phys_solver_context, arena_begin) == 52);
static_assert(offsetof(phys_solver_context, body_head) == 68);
static_assert(sizeof(phys_solver_context) == 116);

// ---- bodies ----

inline constexpr uint32_t rigid_body_resting = 0x04;
inline constexpr uint32_t rigid_body_stable = 0x08;
inline constexpr uint32_t rigid_body_world = 0x10;
inline constexpr uint32_t rigid_body_user = 0x20;
inline constexpr uint32_t rigid_body_never_rests = 0x100;

inline constexpr float rigid_body_default_max_substep = 0.033898305f;
inline constexpr float rigid_body_default_max_angular_speed = 1000.0f;

// The constraint lists of an island root, one per kind in this order.
enum phys_constraint_kind : int32_t {
  phys_kind_point = 0,
  phys_kind_hinge = 1,
  phys_kind_dist = 2,
  phys_kind_ragdoll = 3,
  phys_kind_wheel = 4,
  phys_kind_angular_actuator = 5,
  phys_kind_contact = 6,
  phys_kind_count = 7,
};

struct rbc_base;

struct alignas(16) rigid_body {
  matrix4x4 pose;  // the position row is the centre of mass
  matrix4x4 predicted;  // the pose at the end of the running sub-step
  vector4 inv_inertia_world[3];  // rows; rebuilt by the solver
  vector4 inv_inertia;           // (1/Ixx, 1/Iyy, 1/Izz, 0), body axes
  vector4 gravity_direction;
  vector4 velocity;
  vector4 angular_velocity;  // radians per second about world axes
  vector4 previous_velocity;  // before the last velocity update
  vector4 previous_angular_velocity;
  vector4 force;   // what the game applied since the last frame step
  vector4 torque;
  float inv_mass;  // 0: immovable
  // Also read by the contact rows as the bounce speed threshold.
  float gravity_scale;
  float max_angular_speed;
  float max_substep;
  uint32_t flags;
  float param;  // kept for the game
  uint32_t integration_count;
  solver_body* solver;  // the solver's record of the running island sub-step
  uint32_t constraint_count;
  uint32_t contact_count;
  uint32_t contacts_to_rest;
  float rest_timer;
  float motion;  // |v|^2 + |w|^2
  rbc_base* constraint_lists[phys_kind_count];  // valid on an island root
  rigid_body* island_root;  // null: never joins an island
  rigid_body* island_tail;
  rigid_body* island_next;
  int32_t island_size;  // 0: not a root
  int32_t island_substeps;
  float island_dt;
  rigid_body* next_island;
  uint32_t solver_word;

  void init(float mass, const vector4& inertia, const matrix4x4& pose, const vector4& velocity,
            const vector4& angular_velocity, float param, uint32_t contacts_to_rest);
  void set_mass(float mass);
  void set_inertia(const vector4& moments);
  // force accumulator += force; torque += ((position - centre) x force) * torque_scale.
  void apply_force_at_pos(const vector4& force, const vector4& position, float torque_scale);
  // The predicted pose after h, the turn limited to 20 degrees.
  void predict(float h);
};
static_assert(offsetof(rigid_body, predicted) == 64);
static_assert(offsetof(rigid_body, inv_inertia_world) == 128);
static_assert(offsetof(rigid_body, inv_inertia) == 176);
static_assert(offsetof(rigid_body, velocity) == 208);
static_assert(offsetof(rigid_body, force) == 272);
static_assert(offsetof(rigid_body, inv_mass) == 304);
static_assert(offsetof(rigid_body, flags) == 320);
static_assert(offsetof(rigid_body, solver) == 332);
static_assert(offsetof(rigid_body, motion) == 352);
static_assert(offsetof(rigid_body, constraint_lists) == 356);
static_assert(offsetof(rigid_body, island_root) == 384);
static_assert(offsetof(rigid_body, next_island) == 408);
static_assert(sizeof(rigid_body) == 416);

// Adds all four components of v to the body's pending impulse (its force
// accumulator, taken into the velocity at the next frame step). A null body
// takes nothing.
void phys_body_add_impulse(rigid_body* body, const vector4& v);
// Writes the body's linear velocity, all four components (traffic sets a
// vehicle made from a moving record going at the record's speed). A null
// body takes nothing.
void rigid_body_set_velocity(rigid_body* body, const vector4& v);

// A kinematic body that follows a pose owned by the game; immovable for the
// contacts and constraints.
struct alignas(16) user_rigid_body : rigid_body {
  const matrix4x4* followed_pose;

  void init(const matrix4x4* pose_to_follow, const vector4& displacement);
  // The same prediction without the turn limit.
  void predict(float h);
};
static_assert(sizeof(user_rigid_body) == 432);

// ---- constraints ----

// Every constraint record begins with these three fields.
struct rbc_base {
  rigid_body* a;
  rigid_body* b;  // null for a wheel off the ground; either may be the world body
  rbc_base* next;  // next of the same kind in its island (the island pass)
};
static_assert(sizeof(rbc_base) == 12);

struct alignas(16) rbc_point : rbc_base {
  uint32_t word;
  vector4 pivot_a;  // body axes
  vector4 pivot_b;
  phys_pulse_sum pulse[3];  // world X, Y, Z
  float force_squared;      // sum of the squares of the stored impulses
  float stiffness;
  float damping;
  uint8_t soft;
};
static_assert(sizeof(rbc_point) == 96);

// A hinge: a rigid point, two alignment rows, optional friction and limits.
inline constexpr uint32_t rbc_hinge_lower_active = 0x1;
inline constexpr uint32_t rbc_hinge_upper_active = 0x2;
inline constexpr uint32_t rbc_hinge_limits_off = 0x4;
inline constexpr uint32_t rbc_hinge_nearer_only = 0x8;

struct alignas(16) rbc_hinge : rbc_base {
  uint32_t word;
  vector4 pivot_a;
  vector4 pivot_b;
  vector4 axis_a;
  vector4 axis_b;
  vector4 perp1_a;
  vector4 perp2_a;
  vector4 limit_reference_a;
  vector4 lower_limit_b;
  vector4 upper_limit_b;
  float friction_torque;
  uint32_t flags;
  phys_pulse_sum point_pulse[3];
  phys_pulse_sum friction_pulse;
  phys_pulse_sum align_pulse[2];
  phys_pulse_sum lower_pulse;
  phys_pulse_sum upper_pulse;
};
static_assert(offsetof(rbc_hinge, friction_torque) == 160);
static_assert(sizeof(rbc_hinge) == 240);

inline constexpr uint32_t rbc_dist_enabled = 0x1;
inline constexpr uint32_t rbc_dist_damp_at_b = 0x2;

struct alignas(16) rbc_dist : rbc_base {
  uint32_t word;
  vector4 pivot_a;
  vector4 pivot_b;
  float min_length;
  float length;  // the maximum length in force
  float target_length;
  float length_rate;  // (target - current) / frame dt
  float damping;      // tangential
  uint32_t flags;
  phys_pulse_sum pulse[3];  // maximum length, minimum length, damping

  void init(const vector4& pivot_a, const vector4& pivot_b, float min_length, float length);
};
static_assert(offsetof(rbc_dist, min_length) == 48);
static_assert(offsetof(rbc_dist, pulse) == 72);
static_assert(sizeof(rbc_dist) == 96);

struct alignas(16) rbc_ragdoll : rbc_base {
  uint32_t word;
  vector4 pivot_a;
  vector4 pivot_b;
  uint32_t flags;
  // three point rows, friction, two axis locks, lower and upper twist, two cones
  phys_pulse_sum pulse[10];
  vector4 twist_reference;
  vector4 twist_axis;
  vector4 perp1;
  vector4 perp2;
  vector4 twist_zero;
  vector4 twist_lower;
  vector4 twist_upper;
  float cone_limits[2][8];
  uint32_t cone_count;  // at most 2
  float friction;
};
static_assert(offsetof(rbc_ragdoll, pulse) == 52);
static_assert(offsetof(rbc_ragdoll, twist_reference) == 144);
static_assert(offsetof(rbc_ragdoll, cone_limits) == 256);
static_assert(sizeof(rbc_ragdoll) == 336);

inline constexpr uint32_t rbc_wheel_in_contact = 0x01;
inline constexpr uint32_t rbc_wheel_bottomed = 0x02;
inline constexpr uint32_t rbc_wheel_sliding = 0x04;

// a: the chassis; b: the ground body, null while the wheel doesn't touch.
struct alignas(16) rbc_wheel : rbc_base {
  uint32_t word;
  vector4 contact_point;  // ground body's axes
  vector4 ground_normal;
  vector4 hub;   // chassis axes
  vector4 down;  // suspension direction
  vector4 axle;
  float radius;
  float longitudinal_friction;
  float lateral_friction;
  float suspension_stiffness;
  float suspension_damping;
  float suspension_travel;
  float force_point_lift;
  float drive_speed_scale;
  float drive_strength_scale;
  float drive_angular_speed;
  float drive_strength;
  float brake_strength;
  float wheel_angular_speed;
  float longitudinal_inv_mass;
  float roll_angle;
  float shown_compression;
  float suspension_force;
  uint32_t mode;  // 0 drive, 1 brake
  uint32_t flags;
  phys_pulse_sum pulse[4];  // bottom-out stop, suspension, lateral, longitudinal
  // The rows of the island's last sub-step (arena addresses), for the
  // outputs after the solve; cleared before every island solve.
  solver_row* suspension_row;
  solver_row* lateral_row;
  solver_row* longitudinal_row;
};
static_assert(offsetof(rbc_wheel, radius) == 96);
static_assert(offsetof(rbc_wheel, flags) == 168);
static_assert(offsetof(rbc_wheel, pulse) == 172);
static_assert(offsetof(rbc_wheel, suspension_row) == 204);
static_assert(sizeof(rbc_wheel) == 224);

struct alignas(16) rbc_angular_actuator : rbc_base {
  uint32_t word;
  matrix4x4 drive;   // the second body's driven orientation, first body's axes
  matrix4x4 target;  // set by the game
  vector4 target_angular_velocity;  // first body's axes
  float max_torque;
  float torque_scale;
  uint8_t enabled;
  phys_pulse_sum pulse[3];
  vector4 scratch[2];  // cleared at every frame step

  void init(float max_torque, const matrix4x4& pose);
};
static_assert(offsetof(rbc_angular_actuator, drive) == 16);
static_assert(offsetof(rbc_angular_actuator, target_angular_velocity) == 144);
static_assert(offsetof(rbc_angular_actuator, pulse) == 172);
static_assert(sizeof(rbc_angular_actuator) == 240);

// A touching body pair: this sub-step's and the previous sub-step's chains
// of contact-point blocks, and its node of the pair tree.
struct rbc_contact : rbc_base {
  phys_contact_block* current;
  phys_contact_block* previous;
  uint32_t sort_key;  // contacts are solved largest key first
  rbc_contact* left;
  rbc_contact* right;
  int32_t balance;  // -1, 0, +1
  uintptr_t key_low;  // the lower body address
  uintptr_t key_high;
};
static_assert(offsetof(rbc_contact, current) == 12);
static_assert(offsetof(rbc_contact, key_low) == 36);
static_assert(sizeof(rbc_contact) == 44);

// Stores the two body-axis pivots of a point or ragdoll joint.
void rbc_set_pivots(rbc_point* c, const vector4& pivot_a, const vector4& pivot_b);
void rbc_set_pivots(rbc_ragdoll* c, const vector4& pivot_a, const vector4& pivot_b);

// ---- the world ----

inline constexpr uint32_t phys_world_predicting = 0x1;
inline constexpr float phys_world_default_max_substep = 0.051282052f;

struct alignas(16) phys_world {
  uint32_t flags;
  float substep;  // the running sub-step's length
  uint32_t stamp;
  void (*substep_callback)();  // after the prediction of every sub-step
  float max_substep;
  int32_t solver_count;
  int32_t solver_count2;
  rigid_body world_body;  // stands for the static world
  rbc_contact* contact_tree;
  phys_pool user_bodies;
  phys_pool bodies;
  phys_pool contacts;
  phys_byte_buffer pulse_buffers[2];  // [0] is being filled, [1] the previous sub-step's
  phys_pool points;
  phys_pool hinges;
  phys_pool dists;
  phys_pool ragdolls;
  phys_pool wheels;
  phys_pool actuators;
  phys_solver_context solver;
  phys_byte_buffer scratch;  // the game's body scratch block
};
static_assert(offsetof(phys_world, world_body) == 32);
static_assert(offsetof(phys_world, contact_tree) == 448);
static_assert(offsetof(phys_world, user_bodies) == 452);
static_assert(offsetof(phys_world, pulse_buffers) == 512);
static_assert(offsetof(phys_world, points) == 544);
static_assert(offsetof(phys_world, solver) == 664);
static_assert(offsetof(phys_world, scratch) == 780);

// The one world (null while none exists), the size of its block and the
// alignment (16) of the block.
extern phys_world* g_phys_world;
extern uint32_t g_phys_world_block_size;
extern uint32_t g_phys_world_block_alignment;

// The exact size of the block for these counts.
uint32_t phys_world_block_size(const phys_mem_info& info);
// Builds the world in a fresh block; null when the block could not be had.
phys_world* phys_world_create(const phys_mem_info& info);
void phys_world_destroy();

rigid_body* phys_world_body();
void phys_world_set_max_substep(float seconds);
void phys_world_set_solver_count(int32_t count);
void phys_world_set_substep_callback(void (*callback)());
// The buffer contact points are carved from in this sub-step.
phys_byte_buffer* phys_world_get_pulse_sum_buffer();
// The contact of the unordered pair, or null.
rbc_contact* phys_world_find_contact(const rigid_body* a, const rigid_body* b);

// ---- records ----

// Each answers null when its pool is full, after the pool's out-of-memory
// line unless may_fail is set.
rigid_body* phys_pool_alloc_rigid_body(bool may_fail);
user_rigid_body* phys_pool_alloc_user_rigid_body(bool may_fail);
rbc_point* phys_pool_alloc_rbc_point(rigid_body* a, rigid_body* b, bool may_fail);
rbc_dist* phys_pool_alloc_rbc_dist(rigid_body* a, rigid_body* b, bool may_fail);
rbc_ragdoll* phys_pool_alloc_rbc_ragdoll(rigid_body* a, rigid_body* b, bool may_fail);
rbc_wheel* phys_pool_alloc_rbc_wheel(rigid_body* a, rigid_body* b, bool may_fail);
rbc_angular_actuator* phys_pool_alloc_rbc_angular_actuator(rigid_body* a, rigid_body* b, bool may_fail);
// The pair's contact, found in either order or made (first body a).
rbc_contact* phys_pool_find_or_alloc_rbc_contact(rigid_body* a, rigid_body* b, bool may_fail);

// Releasing null or a free record does nothing.
void phys_free_rigid_body(rigid_body* body);
void phys_free_user_rigid_body(user_rigid_body* body);
void phys_pool_free_rbc_point(rbc_point* c);
void phys_pool_free_rbc_dist(rbc_dist* c);
void phys_pool_free_rbc_angular_actuator(rbc_angular_actuator* c);
void phys_pool_free_rbc_contact(rbc_contact* c);  // also leaves the pair tree
// Every constraint of every kind that names the body (null names none).
void phys_remove_body_constraints(const rigid_body* body);

// The records in use of a pool, in walk order.
template <typename T>
inline T* phys_pool_at(const phys_pool& pool, int32_t i) {
  return static_cast<T*>(pool.slots[i]);
}

// ---- mass ----

// Density 1. The moments are (Ixx, Iyy, Izz, 0); size is full edge lengths.
void phys_sphere_mass_properties(float radius, vector4& out_inertia, float& out_mass);
void phys_box_mass_properties(const vector4& size, vector4& out_inertia, float& out_mass);

// ---- the frame step ----

// Cuts dt into sub-steps no longer than the world's maximum and steps them.
// A dt of 0 or less, or not finite, does nothing.
void phys_world_step(float dt);
// The game's body scratch block for the coming step: it must hold one
// pointer per rigid body in use, and the solver carves its records from it.
void phys_world_set_scratch(void* buffer, uint32_t bytes);
void phys_world_reset_scratch();

// The velocities that carry the current pose to the target pose in dt.
void phys_velocity_to_pose(const matrix4x4& current, const matrix4x4& target, float dt, vector4& out_velocity,
                           vector4& out_angular_velocity);
// The same, the linear velocity being that of a point at a body-axis offset.
void phys_point_velocity_to_pose(const matrix4x4& current, const matrix4x4& target, const vector4& offset,
                                 float dt, vector4& out_velocity, vector4& out_angular_velocity);
// The rotation rows of a turn at angular velocity w for h, at most max_angle
// radians; identity for |w| < 1e-5. Rows 0-2 are written, the position row
// is (0, 0, 0, 1).
void phys_rotation_from_angular_velocity(matrix4x4& out, const vector4& angular_velocity, float h, float max_angle);
void phys_rotation_axis_cos_sin(matrix4x4& out, const vector4& axis, float c, float s);

// The solver's entry point: one island, after the step has filled the
// context's stamps and counts.
void phys_island_solve(phys_solver_context& context, rigid_body* root);

// The body scratch block is missing or too small for what had to go into it
// (island roots, solver records): one line per frame step, whoever finds it
// first; `what` names what did not fit.
void phys_report_scratch_full(const char* what);
