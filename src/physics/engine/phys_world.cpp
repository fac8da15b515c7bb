// The world block, body set-up, mass formulas and forces.

#include "physics/engine/phys_world.h"

#include <cassert>
#include <cstring>

#include "core/memory/heap.h"
#include "physics/engine/phys_pools.h"

// Lays the whole physics world out in one heap block and sets up the records that live in it.
// phys_world_block_size adds up the pieces, and phys_world_create allocates that many bytes and
// carves the same pieces in the same order through block_cursor, so the two must change together.
// The finished world is published in g_phys_world, which the accessors and setters go through and
// phys_world_destroy nulls again. Body set-up reads it too, because a body made while a sub-step
// is being predicted needs its predicted pose at once.
phys_world* g_phys_world = nullptr;
uint32_t g_phys_world_block_size = 0;
uint32_t g_phys_world_block_alignment = 0;

namespace {

constexpr uint32_t block_alignment = 16;

uint64_t round_down16(uint64_t x) { return x & ~uint64_t{15}; }
uint64_t round_down4(uint64_t x) { return x & ~uint64_t{3}; }

// A pool's piece: its records plus a slot and a place entry per record.
uint64_t piece_bytes(int32_t count, uint32_t record_size) {
  // The 8 is a 4-byte slot pointer plus a 4-byte place. The product is taken in 64 bits so that a
  // large count cannot wrap.
  return count > 0 ? uint64_t(count) * (record_size + 8) : 0;
}

// The bump allocator the world is laid out with; a piece that would pass the
// end is not taken.
struct block_cursor {
  uint8_t* begin;
  uint8_t* end;
  uint8_t* current;

  // Rounds the current address up to the alignment, a power of two: 0x1004 at 16 becomes 0x1010. A
  // refused piece leaves current where it was, so a later, smaller piece may still fit.
  uint8_t* take(uint64_t bytes, uintptr_t alignment) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(current) + alignment - 1) & ~(alignment - 1);
    // p is compared with end first because the unsigned end - p would otherwise wrap to a huge
    // remainder.
    if (p > reinterpret_cast<uintptr_t>(end) || bytes > reinterpret_cast<uintptr_t>(end) - p) return nullptr;
    current = reinterpret_cast<uint8_t*>(p + bytes);
    return reinterpret_cast<uint8_t*>(p);
  }
};

// Without a piece the pool keeps the zeros it got from the world's memset, so its capacity stays
// 0. Otherwise the piece holds records, then slots, then places: three 44-byte contacts put the
// slots at 132 and the places at 144, 156 bytes in all.
void build_pool(phys_pool& pool, block_cursor& cursor, int32_t count, uint32_t record_size, uintptr_t alignment) {
  if (count <= 0) return;
  uint8_t* piece = cursor.take(piece_bytes(count, record_size), alignment);
  if (piece == nullptr) return;
  pool.storage = piece;
  pool.slots = reinterpret_cast<void**>(piece + size_t(count) * record_size);
  pool.places = reinterpret_cast<int32_t*>(pool.slots + count);
  pool.capacity = count;
  phys_pool_reset(pool, record_size);
}

// Takes its bytes unaligned, so whoever carves records from the buffer has to align them. current
// and mark both start at begin, meaning empty.
void build_buffer(phys_byte_buffer& buffer, block_cursor& cursor, int32_t bytes) {
  if (bytes <= 0) return;
  uint8_t* piece = cursor.take(uint32_t(bytes), 1);
  if (piece == nullptr) return;
  buffer.begin = piece;
  buffer.end = piece + bytes;
  buffer.current = piece;
  buffer.mark = piece;
}

void set_identity_rows(matrix4x4& m) { m.set_identity(); }

// A mass of 1e-6 or less, negative ones included, gives 0, which marks the body as immovable.
float inverse_mass_of(float mass) { return mass > 1e-6f ? 1.0f / mass : 0.0f; }

}  // namespace

uint32_t phys_world_block_size(const phys_mem_info& info) {
  // Adding 15 before rounding down rounds up to the alignment of the next piece. With one user
  // body, 800 + 440 + 15 = 1255 becomes 1248, where the rigid bodies start.
  uint64_t s = round_down16(sizeof(phys_world) + 15 + piece_bytes(info.m_num_user_rigid_body, sizeof(user_rigid_body)));
  // Contacts need only 4-byte alignment, hence 3 here instead of 15.
  s = round_down4(s + piece_bytes(info.m_num_rigid_body, sizeof(rigid_body)) + 3);
  const uint64_t pulse = info.m_num_pulse_sum > 0 ? uint64_t(info.m_num_pulse_sum) : 0;
  s = round_down16(s + piece_bytes(info.m_num_rbc_contact, sizeof(rbc_contact)) + 2 * pulse + 15);
  const int32_t counts[6] = {info.m_num_rbc_point,   info.m_num_rbc_hinge, info.m_num_rbc_dist,
                             info.m_num_rbc_ragdoll, info.m_num_rbc_wheel, info.m_num_rbc_angular_actuator};
  const uint32_t sizes[6] = {sizeof(rbc_point),   sizeof(rbc_hinge), sizeof(rbc_dist),
                             sizeof(rbc_ragdoll), sizeof(rbc_wheel), sizeof(rbc_angular_actuator)};
  for (int i = 0; i < 6; ++i) s = round_down16(s + piece_bytes(counts[i], sizes[i]) + 15);
  // The sum is 64 bits wide, so an oversized request is clamped to the largest 32-bit multiple of
  // 16 instead of wrapping to a small block.
  return s > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(s);
}

phys_world* phys_world_create(const phys_mem_info& info) {
  const uint32_t size = phys_world_block_size(info);
  uint8_t* block = static_cast<uint8_t*>(aligned_alloc(size, block_alignment, 0));
  if (block == nullptr) return nullptr;
  g_phys_world_block_size = size;
  g_phys_world_block_alignment = block_alignment;

  block_cursor cursor{block, block + size, block};
  // The block is 16-aligned, so this first piece starts exactly at the block's address, which
  // phys_world_destroy relies on.
  phys_world* world = reinterpret_cast<phys_world*>(cursor.take(sizeof(phys_world), 16));
  // Has to come before the pools are built, since a pool or buffer that gets no piece is left
  // untouched. It also gives the ground body zero inverse mass and inertia.
  std::memset(world, 0, sizeof(phys_world));
  world->max_substep = phys_world_default_max_substep;
  world->solver_count = 4;
  world->solver_count2 = 4;
  rigid_body& ground = world->world_body;
  ground.flags = rigid_body_world;
  set_identity_rows(ground.pose);
  set_identity_rows(ground.predicted);
  ground.max_substep = rigid_body_default_max_substep;

  build_pool(world->user_bodies, cursor, info.m_num_user_rigid_body, sizeof(user_rigid_body), 16);
  build_pool(world->bodies, cursor, info.m_num_rigid_body, sizeof(rigid_body), 16);
  build_pool(world->contacts, cursor, info.m_num_rbc_contact, sizeof(rbc_contact), 4);
  build_buffer(world->pulse_buffers[0], cursor, info.m_num_pulse_sum);
  build_buffer(world->pulse_buffers[1], cursor, info.m_num_pulse_sum);
  build_pool(world->points, cursor, info.m_num_rbc_point, sizeof(rbc_point), 16);
  build_pool(world->hinges, cursor, info.m_num_rbc_hinge, sizeof(rbc_hinge), 16);
  build_pool(world->dists, cursor, info.m_num_rbc_dist, sizeof(rbc_dist), 16);
  build_pool(world->ragdolls, cursor, info.m_num_rbc_ragdoll, sizeof(rbc_ragdoll), 16);
  build_pool(world->wheels, cursor, info.m_num_rbc_wheel, sizeof(rbc_wheel), 16);
  build_pool(world->actuators, cursor, info.m_num_rbc_angular_actuator, sizeof(rbc_angular_actuator), 16);

  g_phys_world = world;
  return world;
}

void phys_world_destroy() {
  phys_world* world = g_phys_world;
  if (world == nullptr) return;
  // Every contact leaves the pair tree with the pools.
  world->contact_tree = nullptr;
  std::memset(world, 0, sizeof(phys_world));
  // The world's address is also the block's, so this releases the pools as well, and every pointer
  // to a body or constraint in them dies here.
  aligned_free(world);
  g_phys_world = nullptr;
  g_phys_world_block_size = 0;
  g_phys_world_block_alignment = 0;
}

rigid_body* phys_world_body() { return g_phys_world != nullptr ? &g_phys_world->world_body : nullptr; }

// A value set before the world exists is lost, as creation starts from the default.
void phys_world_set_max_substep(float seconds) {
  if (g_phys_world != nullptr) g_phys_world->max_substep = seconds;
}

// Changes the first count only; solver_count2 is left as it is.
void phys_world_set_solver_count(int32_t count) {
  if (g_phys_world != nullptr) g_phys_world->solver_count = count;
}

void phys_world_set_substep_callback(void (*callback)()) {
  if (g_phys_world != nullptr) g_phys_world->substep_callback = callback;
}

phys_byte_buffer* phys_world_get_pulse_sum_buffer() {
  return g_phys_world != nullptr ? &g_phys_world->pulse_buffers[0] : nullptr;
}

// ---- bodies ----

void rigid_body::init(float mass, const vector4& inertia, const matrix4x4& start, const vector4& v,
                      const vector4& w, float game_param, uint32_t contacts_needed) {
  // Game callers pass positive moments; a zero moment gives an infinite
  // inverse inertia.
  assert(inertia.x > 0.0f && inertia.y > 0.0f && inertia.z > 0.0f);
  inv_mass = inverse_mass_of(mass);
  inv_inertia = vector4(1.0f / inertia.x, 1.0f / inertia.y, 1.0f / inertia.z, 0.0f);
  pose = start;
  velocity = v;
  angular_velocity = w;
  previous_velocity = v;
  previous_angular_velocity = w;
  force = vector4(0, 0, 0, 0);
  torque = vector4(0, 0, 0, 0);
  param = game_param;
  contacts_to_rest = contacts_needed;
  gravity_scale = 1.0f;
  max_substep = rigid_body_default_max_substep;
  gravity_direction = vector4(0, -1, 0, 0);
  // Clears every flag, so callers set theirs after init.
  flags = 0;
  integration_count = 0;
  max_angular_speed = rigid_body_default_max_angular_speed;
  rest_timer = 0.0f;
  // A starting value far above that of a still body, whatever v and w are, so a new body does not
  // look at rest.
  motion = 1000.0f;
  // Made from the sub-step callback: it takes part in the running sub-step.
  if (g_phys_world != nullptr && (g_phys_world->flags & phys_world_predicting)) predict(g_phys_world->substep);
}

// Leaves the inertia alone: a body given mass 0 can still have a finite inverse inertia.
void rigid_body::set_mass(float mass) { inv_mass = inverse_mass_of(mass); }

void rigid_body::set_inertia(const vector4& moments) {
  // Only the body-axis inverse changes here; the solver rebuilds the world-axis rows from it.
  inv_inertia = vector4(1.0f / moments.x, 1.0f / moments.y, 1.0f / moments.z, 0.0f);
}

void rigid_body_set_velocity(rigid_body* body, const vector4& v) {
  if (body != nullptr) body->velocity = v;
}

void phys_body_add_impulse(rigid_body* body, const vector4& v) {
  if (body == nullptr) return;
  body->force.x += v.x;
  body->force.y += v.y;
  body->force.z += v.z;
  body->force.w += v.w;
}

// The force counts in full and only its turning effect is scaled. With an arm of (2, 0, 0), a
// force of (0, 10, 0) and a scale of 0.5, torque.z grows by 10.
void rigid_body::apply_force_at_pos(const vector4& f, const vector4& position, float torque_scale) {
  phys_body_add_impulse(this, f);
  const float rx = position.x - pose.m[3][0];
  const float ry = position.y - pose.m[3][1];
  const float rz = position.z - pose.m[3][2];
  torque.x += (ry * f.z - rz * f.y) * torque_scale;
  torque.y += (rz * f.x - rx * f.z) * torque_scale;
  torque.z += (rx * f.y - ry * f.x) * torque_scale;
}

// Starts the body one displacement behind the followed pose, so that moving by the displacement
// brings it there. The pointer is read here and kept, so it must not be null and the pose must
// outlive the body.
void user_rigid_body::init(const matrix4x4* pose_to_follow, const vector4& displacement) {
  pose = *pose_to_follow;
  pose.m[3][0] -= displacement.x;
  pose.m[3][1] -= displacement.y;
  pose.m[3][2] -= displacement.z;
  inv_mass = 0.0f;
  flags = rigid_body_user;
  inv_inertia = vector4(0, 0, 0, 0);
  velocity = vector4(0, 0, 0, 0);
  angular_velocity = vector4(0, 0, 0, 0);
  previous_velocity = vector4(0, 0, 0, 0);
  previous_angular_velocity = vector4(0, 0, 0, 0);
  max_substep = rigid_body_default_max_substep;
  followed_pose = pose_to_follow;
  if (g_phys_world != nullptr && (g_phys_world->flags & phys_world_predicting)) {
    const float h = g_phys_world->substep;
    // Speed that covers the displacement in this sub-step: 0.5 over 0.025 s gives 20, taking a
    // body from 9.5 to the followed 10. The substep must not be zero here.
    velocity = vector4(displacement.x / h, displacement.y / h, displacement.z / h, displacement.w / h);
    // Picks user_rigid_body's own predict, without the turn limit; the functions are not virtual,
    // so a call through a rigid_body pointer would get the limited one.
    predict(h);
  }
}

// ---- constraints ----

void rbc_set_pivots(rbc_point* c, const vector4& pivot_a, const vector4& pivot_b) {
  c->pivot_a = pivot_a;
  c->pivot_b = pivot_b;
}

void rbc_set_pivots(rbc_ragdoll* c, const vector4& pivot_a, const vector4& pivot_b) {
  c->pivot_a = pivot_a;
  c->pivot_b = pivot_b;
}

void rbc_dist::init(const vector4& pa, const vector4& pb, float minimum, float len) {
  pivot_a = pa;
  pivot_b = pb;
  min_length = minimum;
  length = len;
  // Target and current length start equal, which is why the rate below is 0.
  target_length = len;
  length_rate = 0.0f;
  damping = 0.0f;
  flags = rbc_dist_enabled;
}

void rbc_angular_actuator::init(float torque_limit, const matrix4x4& pose) {
  max_torque = torque_limit;
  torque_scale = 1.0f;
  drive = pose;
  // Drive and target start as the same pose, so the actuator has no error to correct until the
  // game moves the target.
  target = pose;
  target_angular_velocity = vector4(0, 0, 0, 0);
  enabled = 1;
}

// ---- mass ----

void phys_sphere_mass_properties(float radius, vector4& out_inertia, float& out_mass) {
  // One float step below pi: the masses of the spheres are worked with it.
  const float pi = 3.1415925f;
  // With density 1 the mass is the volume; for another density, scale mass and moments alike.
  // Radius 1 gives a mass of about 4.19 and moments of about 1.68.
  const float mass = 4.0f / 3.0f * pi * radius * radius * radius;
  const float moment = 0.4f * mass * radius * radius;
  out_mass = mass;
  out_inertia = vector4(moment, moment, moment, 0.0f);
}

void phys_box_mass_properties(const vector4& size, vector4& out_inertia, float& out_mass) {
  // Everything is read from size before any output is written, so size and out_inertia may be the
  // same vector. Edges 2, 4, 6 give mass 48, k = 4 and moments 208, 160, 80.
  const float x2 = size.x * size.x, y2 = size.y * size.y, z2 = size.z * size.z;
  const float mass = size.x * size.y * size.z;
  const float k = mass / 12.0f;
  out_mass = mass;
  out_inertia = vector4(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2), 0.0f);
}
