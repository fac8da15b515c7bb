// The frame step: sub-steps, prediction, kinematic bodies, islands and the
// contact bookkeeping between sub-steps.

#include "physics/engine/phys_step.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/quaternion.h"
#include "physics/collision_frame.h"
#include "physics/engine/phys_pools.h"
#include "physics/engine/solver/phys_solver.h"

namespace {

constexpr float prediction_max_angle = 0.3490658f;  // 20 degrees
constexpr float kinematic_max_angle = 1000.0f;

// Set by the first report of a frame and cleared at the start of phys_world_step, so one frame
// prints at most one line.
bool scratch_reported = false;

float dot3(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

vector4 row_of(const matrix4x4& m, int r) { return vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]); }

// rows 0-2 of out = rows 0-2 of pose times rot (rows are the axes).
void rotate_rows(matrix4x4& out, const matrix4x4& pose, const matrix4x4& rot) {
  // out must not be pose itself: a row of pose is read again for the later columns after the first
  // element of that row in out has been written.
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c)
      out.m[i][c] = pose.m[i][0] * rot.m[0][c] + pose.m[i][1] * rot.m[1][c] + pose.m[i][2] * rot.m[2][c];
}

void predict_with_limit(rigid_body& b, float h, float max_angle) {
  for (int c = 0; c < 4; ++c) b.predicted.m[3][c] = b.pose.m[3][c] + h * (&b.velocity.x)[c];
  matrix4x4 rot;
  phys_rotation_from_angular_velocity(rot, b.angular_velocity, h, max_angle);
  rotate_rows(b.predicted, b.pose, rot);
}

// The pre-step of one body over the whole frame.
void pre_step_body(rigid_body& b, float dt) {
  const float w2 = dot3(b.angular_velocity, b.angular_velocity);
  const float limit = b.max_angular_speed;
  if (w2 > limit * limit) {
    // The torque that, spread over the frame, brings the spin back to its cap.
    const float scale = limit / std::sqrt(w2) - 1.0f;
    // For a cap of 10 and a spin of 20, scale is -0.5, so dw takes away half the spin and leaves
    // its axis as it was.
    const vector4 dw(b.angular_velocity.x * scale, b.angular_velocity.y * scale, b.angular_velocity.z * scale, 0);
    float local[3];
    // The inertia is diagonal in the body's own axes, so dw is projected on the rows of pose,
    // divided by the inverse inertia there and turned back to world axes below.
    for (int k = 0; k < 3; ++k) local[k] = dot3(dw, row_of(b.pose, k)) / (&b.inv_inertia.x)[k];
    for (int c = 0; c < 3; ++c)
      (&b.torque.x)[c] += local[0] * b.pose.m[0][c] + local[1] * b.pose.m[1][c] + local[2] * b.pose.m[2][c];
  }
  // What was gathered in force and torque counts as an impulse for the frame, and dividing by dt
  // turns it into a force. The spin correction above must therefore come before this division, and
  // gravity after it.
  for (int c = 0; c < 4; ++c) {
    (&b.force.x)[c] /= dt;
    (&b.torque.x)[c] /= dt;
  }
  if (b.inv_mass != 0.0f) {
    // Weight is a force already: with inv_mass 0.5 and gravity_scale 1 it is 19.6. The test above
    // keeps an inv_mass of 0 out of the division.
    const float weight = b.gravity_scale * 9.8f / b.inv_mass;
    for (int c = 0; c < 4; ++c) (&b.force.x)[c] += (&b.gravity_direction.x)[c] * weight;
  }
}

void merge_islands(rigid_body* x, rigid_body* y) {
  // x and y must be two different roots. Joining the chain A, B with C makes B point to C, sets
  // A's tail to C and its size to 3.
  x->island_tail->island_next = y;
  x->island_tail = y->island_tail;
  x->island_size += y->island_size;
  for (rigid_body* b = y; b != nullptr; b = b->island_next) b->island_root = x;
  y->island_tail = nullptr;
  // A size of 0 marks y as no longer a root; phys_build_islands goes by that.
  y->island_size = 0;
}

void join(rigid_body* a, rigid_body* b) {
  if (a == nullptr || b == nullptr) return;
  rigid_body* f = a->island_root;
  rigid_body* s = b->island_root;
  // User bodies have a null root, so bodies linked only through one stay in separate islands.
  if (f == nullptr || s == nullptr || f == s) return;
  // The smaller island is the one relabelled, so a body's island at least doubles in size each
  // time the body changes root.
  if (f->island_size < s->island_size)
    merge_islands(s, f);
  else
    merge_islands(f, s);
}

void count_constraint(rigid_body* body) {
  if (body != nullptr) ++body->constraint_count;
}

template <typename T>
void count_and_join(phys_pool& pool) {
  for (int32_t i = 0; i < pool.count; ++i) {
    T* c = phys_pool_at<T>(pool, i);
    count_constraint(c->a);
    count_constraint(c->b);
    join(c->a, c->b);
  }
}

// An island root's sub-step count for the world sub-step h.
int32_t island_substeps(const rigid_body* root, float h) {
  // The strictest body decides for its whole island: limits of 0.02 and 0.005 give 0.005, and a
  // world sub-step of 0.01 is split in two.
  float s = root->max_substep;
  for (const rigid_body* b = root->island_next; b != nullptr; b = b->island_next)
    if (b->max_substep < s) s = b->max_substep;
  return phys_substep_count(h, s);
}

// The island a constraint solves in: its first body's, else its second's.
rigid_body* island_of(const rbc_base* c) {
  if (c->a != nullptr && c->a->island_root != nullptr) return c->a->island_root;
  return c->b != nullptr ? c->b->island_root : nullptr;
}

void link_to_island(phys_pool& pool, int kind) {
  for (int32_t i = 0; i < pool.count; ++i) {
    // The cast from an untyped slot holds only while rbc_base sits at the very start of the
    // record.
    rbc_base* c = static_cast<rbc_base*>(pool.slots[i]);
    rigid_body* root = island_of(c);
    if (root == nullptr) continue;
    // Pushing at the head reverses the pool order: slots 0, 1, 2 of one island are listed as 2, 1,
    // 0.
    c->next = root->constraint_lists[kind];
    root->constraint_lists[kind] = c;
  }
}

// A body's wheels go into its island in the order of their hubs in the
// chassis' axes, not the pool's: a wheel the pool moves (when another goes)
// keeps its place among its chassis' wheels, so the rows solve alike.
bool wheel_before(const rbc_wheel* a, const rbc_wheel* b) {
  if (a->a != b->a) return false;
  if (a->hub.z != b->hub.z) return a->hub.z > b->hub.z;
  return a->hub.x < b->hub.x;
}

void link_wheels_to_islands(phys_pool& pool) {
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* c = static_cast<rbc_wheel*>(pool.slots[i]);
    rigid_body* root = island_of(c);
    if (root == nullptr) continue;
    rbc_base** at = &root->constraint_lists[phys_kind_wheel];
    while (*at != nullptr && wheel_before(static_cast<rbc_wheel*>(*at), c)) at = &(*at)->next;
    c->next = *at;
    *at = c;
  }
}

// Largest first; the pivot is the first element and every element at least
// as large moves before it.
void sort_roots(rigid_body** roots, int32_t lo, int32_t hi) {
  // Sizes 3, 5, 1 become 5, 3, 1 in one pass. With all sizes equal every element goes before the
  // pivot, which lands at the far end, so a pass settles one element and the whole takes about n *
  // n / 2 comparisons.
  while (hi - lo > 1) {
    rigid_body* pivot = roots[lo];
    int32_t store = lo;
    for (int32_t i = lo + 1; i < hi; ++i) {
      if (roots[i]->island_size >= pivot->island_size) {
        ++store;
        rigid_body* t = roots[store];
        roots[store] = roots[i];
        roots[i] = t;
      }
    }
    roots[lo] = roots[store];
    roots[store] = pivot;
    // The smaller side recursively, the larger in the loop.
    if (store - lo < hi - store - 1) {
      // Recursing into the smaller side alone keeps the depth within about log2 of the count, even
      // when the pivots split badly.
      sort_roots(roots, lo, store);
      lo = store + 1;
    } else {
      sort_roots(roots, store + 1, hi);
      hi = store;
    }
  }
}

void substep(phys_world& w, float h, bool last) {
  w.substep = h;
  // The flag is up for the predictions and the callback, and down again before the contacts are
  // sorted.
  w.flags |= phys_world_predicting;
  for (int32_t i = 0; i < w.bodies.count; ++i) phys_pool_at<rigid_body>(w.bodies, i)->predict(h);
  for (int32_t i = 0; i < w.user_bodies.count; ++i) phys_pool_at<user_rigid_body>(w.user_bodies, i)->predict(h);
  if (w.substep_callback != nullptr) w.substep_callback();
  w.flags &= ~phys_world_predicting;

  phys_sort_contacts(w);

  // phys_build_islands pushes onto this list and adds to this count, so both must start empty in
  // each sub-step.
  w.solver.island_list = nullptr;
  w.solver.island_body_count = 0;
  const int32_t m = phys_build_islands(w, h);

  collision_arena_in_use = 1;
  // m is the largest sub-step count among the islands, so the range from stamp to new_stamp has
  // room for one value per sub-step of whichever island takes the most.
  const uint32_t new_stamp = w.stamp + uint32_t(m);
  w.solver.stamp = w.stamp;
  w.solver.new_stamp = new_stamp;
  w.solver.pass1_iterations = w.solver_count;
  w.solver.pass2_iterations = w.solver_count2;
  for (rigid_body* root = w.solver.island_list; root != nullptr; root = root->next_island)
    phys_island_solve(w.solver, root);
  w.stamp = new_stamp;
  collision_arena_in_use = 0;

  for (int32_t i = 0; i < w.user_bodies.count; ++i) {
    user_rigid_body* u = phys_pool_at<user_rigid_body>(w.user_bodies, i);
    // The last sub-step copies the followed pose itself, so rounding in the predictions does not
    // build up from frame to frame.
    if (last && u->followed_pose != nullptr)
      u->pose = *u->followed_pose;
    else
      u->pose = u->predicted;
  }

  phys_reap_contacts(w);
}

}  // namespace

void phys_report_scratch_full(const char* what) {
  if (scratch_reported) return;
  scratch_reported = true;
  debug_printf("phys_world_step: the body scratch block is too small (%s); the rest of this frame goes without it.",
               what);
}

// ---- rotations and velocities ----

void phys_rotation_axis_cos_sin(matrix4x4& out, const vector4& a, float c, float s) {
  // The axis must be a unit vector. Rows are the turned axes: about z with c 0 and s 1, row 0 is
  // (0, 1, 0) and row 1 is (-1, 0, 0), so x turns towards y.
  const float t = 1.0f - c;
  out.m[0][0] = a.x * a.x * t + c;
  out.m[0][1] = a.x * a.y * t + a.z * s;
  out.m[0][2] = a.x * a.z * t - a.y * s;
  out.m[0][3] = 0.0f;
  out.m[1][0] = a.x * a.y * t - a.z * s;
  out.m[1][1] = a.y * a.y * t + c;
  out.m[1][2] = a.y * a.z * t + a.x * s;
  out.m[1][3] = 0.0f;
  out.m[2][0] = a.x * a.z * t + a.y * s;
  out.m[2][1] = a.y * a.z * t - a.x * s;
  out.m[2][2] = a.z * a.z * t + c;
  out.m[2][3] = 0.0f;
  out.m[3][0] = 0.0f;
  out.m[3][1] = 0.0f;
  out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
}

void phys_rotation_from_angular_velocity(matrix4x4& out, const vector4& w, float h, float max_angle) {
  const float speed = std::sqrt(dot3(w, w));
  // The negated test gives the identity for a NaN speed too, and keeps a speed of zero out of the
  // division below.
  if (!(speed >= 1e-5f)) {
    out.set_identity();
    return;
  }
  const float inv = 1.0f / speed;
  const vector4 axis(w.x * inv, w.y * inv, w.z * inv, 0.0f);
  float angle = speed * h;
  // 30 radians a second for 1/60 of a second is 0.5, cut to 0.349 for a rigid_body. Only the turn
  // is limited; the velocity stays as it is.
  if (angle > max_angle) angle = max_angle;
  phys_rotation_axis_cos_sin(out, axis, std::cos(angle), std::sin(angle));
}

void phys_velocity_to_pose(const matrix4x4& current, const matrix4x4& target, float dt, vector4& out_velocity,
                           vector4& out_angular_velocity) {
  for (int c = 0; c < 4; ++c) (&out_velocity.x)[c] = (target.m[3][c] - current.m[3][c]) / dt;
  // C * M = T with the axes as rows: M = C^T * T.
  matrix4x4 m;
  // The transpose undoes current because its axes are orthonormal, so m is the turn that
  // rotate_rows would apply to current to arrive at target.
  for (int j = 0; j < 3; ++j) {
    for (int c = 0; c < 3; ++c)
      m.m[j][c] = current.m[0][j] * target.m[0][c] + current.m[1][j] * target.m[1][c] + current.m[2][j] * target.m[2][c];
    m.m[j][3] = 0.0f;
  }
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  m.m[3][3] = 1.0f;
  const quaternion q = quaternion_from_matrix(m);
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  if (length > 1e-4f) {
    // Twice the arc cosine of q.w, written through the arc sine: a quarter turn has q.w 0.7071,
    // arc sine 0.7854 and so the angle 1.5708.
    const float angle = 2.0f * (1.5707964f - fast_asin(q.w));
    const float k = -angle / (dt * length);
    out_angular_velocity = vector4(q.x * k, q.y * k, q.z * k, 0.0f);
  } else {
    out_angular_velocity = vector4(0, 0, 0, 0);
  }
}

void phys_point_velocity_to_pose(const matrix4x4& current, const matrix4x4& target, const vector4& offset, float dt,
                                 vector4& out_velocity, vector4& out_angular_velocity) {
  phys_velocity_to_pose(current, target, dt, out_velocity, out_angular_velocity);
  float r[3];
  for (int c = 0; c < 3; ++c)
    r[c] = offset.x * target.m[0][c] + offset.y * target.m[1][c] + offset.z * target.m[2][c];
  const vector4& w = out_angular_velocity;
  // Adds w cross r, with r the offset turned into target's axes, so out_velocity becomes that of
  // the point at offset and not of the body's origin.
  out_velocity.x += w.y * r[2] - w.z * r[1];
  out_velocity.y += w.z * r[0] - w.x * r[2];
  out_velocity.z += w.x * r[1] - w.y * r[0];
}

// ---- prediction ----

void rigid_body::predict(float h) { predict_with_limit(*this, h, prediction_max_angle); }

void user_rigid_body::predict(float h) { predict_with_limit(*this, h, kinematic_max_angle); }

// ---- the step ----

int32_t phys_substep_count(float dt, float max_substep) {
  // The quotient is truncated and then raised by one if the sub-step would still be too long: 0.05
  // over 0.02 is 2.5, cut to 2, and as 0.025 exceeds 0.02 the count becomes 3.
  const float q = dt / max_substep;
  // A maximum of 0 or less (or a huge ratio) is taken as one sub-step.
  int32_t n = (q >= 1.0f && q < 1048576.0f) ? int32_t(q) : 1;
  if (dt / float(n) > max_substep && q < 1048576.0f) ++n;
  return n;
}

void phys_sort_contacts(phys_world& w) {
  phys_pool& pool = w.contacts;
  const int32_t n = pool.count;
  if (n < 4) return;
  auto key = [&](int32_t i) { return static_cast<rbc_contact*>(pool.slots[i])->sort_key; };
  auto swap = [&](int32_t i) {
    void* t = pool.slots[i];
    pool.slots[i] = pool.slots[i + 1];
    pool.slots[i + 1] = t;
  };
  // Passes run forward, then backward, until one swaps nothing. Keys 1, 4, 2, 3 become 4, 2, 3, 1
  // and then 4, 3, 2, 1. The strict comparison leaves equal keys in the order they had.
  for (;;) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < n; ++i)
      if (key(i) < key(i + 1)) {
        swap(i);
        swapped = true;
      }
    if (!swapped) break;
    swapped = false;
    for (int32_t i = n - 2; i >= 0; --i)
      if (key(i) < key(i + 1)) {
        swap(i);
        swapped = true;
      }
    if (!swapped) break;
  }
  // The swaps touched slots alone, so places is stale until this loop; a later phys_pool_release
  // would otherwise work on the wrong slot.
  for (int32_t i = 0; i < n; ++i)
    pool.places[(static_cast<uint8_t*>(pool.slots[i]) - pool.storage) / sizeof(rbc_contact)] = i;
}

uint32_t phys_contact_chain_points(const phys_contact_block* block) {
  uint32_t points = 0;
  for (; block != nullptr; block = block->next) points += block->point_count;
  return points;
}

int32_t phys_build_islands(phys_world& w, float h) {
  for (int32_t i = 0; i < w.user_bodies.count; ++i) {
    user_rigid_body* u = phys_pool_at<user_rigid_body>(w.user_bodies, i);
    u->constraint_count = 0;
    u->contact_count = 0;
    u->island_root = nullptr;
  }
  for (int32_t i = 0; i < w.bodies.count; ++i) {
    rigid_body* b = phys_pool_at<rigid_body>(w.bodies, i);
    b->constraint_count = 0;
    b->contact_count = 0;
    b->island_root = b;
    b->island_tail = b;
    b->island_next = nullptr;
    b->island_size = 1;
  }

  count_and_join<rbc_point>(w.points);
  count_and_join<rbc_hinge>(w.hinges);
  count_and_join<rbc_dist>(w.dists);
  count_and_join<rbc_ragdoll>(w.ragdolls);
  for (int32_t i = 0; i < w.wheels.count; ++i) {
    rbc_wheel* c = phys_pool_at<rbc_wheel>(w.wheels, i);
    rigid_body* ends[2] = {c->a, c->b};
    for (rigid_body* e : ends) {
      if (e == nullptr) continue;
      ++e->constraint_count;
      if (c->flags & rbc_wheel_in_contact) ++e->contact_count;
    }
    join(c->a, c->b);
  }
  count_and_join<rbc_angular_actuator>(w.actuators);
  for (int32_t i = 0; i < w.contacts.count; ++i) {
    rbc_contact* c = phys_pool_at<rbc_contact>(w.contacts, i);
    const uint32_t now = phys_contact_chain_points(c->current);
    const uint32_t before = phys_contact_chain_points(c->previous);
    // The larger of the two chains is counted, so a pair that has just lost its points, 0 now and
    // 4 before, still counts as 4.
    const uint32_t p = now > before ? now : before;
    if (c->a != nullptr) c->a->contact_count += p;
    if (c->b != nullptr) c->b->contact_count += p;
    join(c->a, c->b);
  }

  int32_t largest = 0;
  int32_t roots = 0;
  for (int32_t i = 0; i < w.bodies.count; ++i) {
    rigid_body* b = phys_pool_at<rigid_body>(w.bodies, i);
    // Bodies merged into another island have size 0. Only roots get their lists cleared; the
    // others keep stale ones, which island_of does not lead to.
    if (b->island_size <= 0) continue;
    ++roots;
    for (rbc_base*& head : b->constraint_lists) head = nullptr;
    b->island_dt = h;
    b->island_substeps = island_substeps(b, h);
    if (b->island_substeps > largest) largest = b->island_substeps;
  }

  // Linking waits until the joins are done, as island_of must see the final roots, and until the
  // roots' lists have been emptied above.
  link_to_island(w.points, phys_kind_point);
  link_to_island(w.hinges, phys_kind_hinge);
  link_to_island(w.dists, phys_kind_dist);
  link_to_island(w.ragdolls, phys_kind_ragdoll);
  link_wheels_to_islands(w.wheels);
  link_to_island(w.actuators, phys_kind_angular_actuator);
  link_to_island(w.contacts, phys_kind_contact);

  // The roots go into the game's scratch array; what does not fit is not
  // solved in this sub-step (a missing array holds nothing).
  phys_byte_buffer& scratch = w.scratch;
  int32_t room = 0;
  if (scratch.begin != nullptr && scratch.end > scratch.begin)
    room = int32_t(size_t(scratch.end - scratch.begin) / sizeof(rigid_body*));
  if (roots > room) phys_report_scratch_full("island roots");
  rigid_body** list = reinterpret_cast<rigid_body**>(scratch.begin);
  int32_t written = 0;
  // The array is filled in pool order before the sort, so when room runs short it is the later
  // roots that are left out, whatever their size.
  for (int32_t i = 0; i < w.bodies.count && written < room; ++i) {
    rigid_body* b = phys_pool_at<rigid_body>(w.bodies, i);
    if (b->island_size > 0) list[written++] = b;
  }
  // Islands of one size are common (a field of lone props, rows of equal
  // stacks) and the sort's worst case: an order already right stays.
  bool sorted = true;
  for (int32_t i = 1; i < written && sorted; ++i) sorted = list[i - 1]->island_size >= list[i]->island_size;
  if (!sorted) sort_roots(list, 0, written);
  // Pushing a largest-first array at the head leaves the smallest island first. From here on the
  // list runs through next_island, so the array's memory, which the solver's arena also covers, is
  // no longer needed.
  for (int32_t i = 0; i < written; ++i) {
    list[i]->next_island = w.solver.island_list;
    w.solver.island_list = list[i];
    w.solver.island_body_count += list[i]->island_size;
  }
  return largest;
}

void phys_reap_contacts(phys_world& w) {
  // The two buffers trade places, and the one now in front is rewound to its start for the next
  // sub-step.
  phys_byte_buffer held = w.pulse_buffers[0];
  w.pulse_buffers[0] = w.pulse_buffers[1];
  w.pulse_buffers[1] = held;
  w.pulse_buffers[0].current = w.pulse_buffers[0].begin;

  int32_t i = 0;
  while (i < w.contacts.count) {
    rbc_contact* c = phys_pool_at<rbc_contact>(w.contacts, i);
    // A contact without current points is released even if its previous chain has some. One with
    // points hands its chain on as previous, which leaves current empty for the next sub-step.
    if (phys_contact_chain_points(c->current) > 0) {
      c->previous = c->current;
      c->current = nullptr;
      ++i;
    } else {
      phys_pool_free_rbc_contact(c);  // the last contact moves into slot i
    }
  }
}

void phys_world_set_scratch(void* buffer, uint32_t bytes) {
  phys_world* w = g_phys_world;
  if (w == nullptr) return;
  uint8_t* begin = static_cast<uint8_t*>(buffer);
  uint8_t* end = begin != nullptr ? begin + bytes : nullptr;
  // The world's scratch and the solver's arena cover the same bytes. Only pointers are kept, so
  // the caller's buffer must outlive the steps that use it.
  w->scratch = phys_byte_buffer{begin, end, begin, begin};
  w->solver.arena_begin = begin;
  w->solver.arena_end = end;
  w->solver.arena_cursor = begin;
  w->solver.arena_mark = begin;
}

void phys_world_reset_scratch() { phys_world_set_scratch(nullptr, 0); }

void phys_world_step(float dt) {
  phys_world* w = g_phys_world;
  // The negated test turns away NaN along with zero and negative times; infinity needs its own
  // check.
  if (w == nullptr || !(dt > 0.0f) || !std::isfinite(dt)) return;
  scratch_reported = false;
  phys_solver_frame_begin();

  const int32_t n = phys_substep_count(dt, w->max_substep);
  const float h = dt / float(n);

  // Done once with the whole dt, outside the sub-step loop: a second pass would divide the forces
  // by dt again and add gravity twice.
  for (int32_t i = 0; i < w->bodies.count; ++i) pre_step_body(*phys_pool_at<rigid_body>(w->bodies, i), dt);
  for (int32_t i = 0; i < w->user_bodies.count; ++i) {
    user_rigid_body* u = phys_pool_at<user_rigid_body>(w->user_bodies, i);
    // The velocity covers the whole frame, so n predictions of h each add up to the followed pose.
    // A user body that follows nothing keeps the velocity it has.
    if (u->followed_pose != nullptr) phys_velocity_to_pose(u->pose, *u->followed_pose, dt, u->velocity, u->angular_velocity);
  }
  for (int32_t i = 0; i < w->dists.count; ++i) {
    rbc_dist* c = phys_pool_at<rbc_dist>(w->dists, i);
    // Spreads the change of length over the frame: from 1.0 to 1.1 in 0.02 is a rate of about 5.
    c->length_rate = (c->target_length - c->length) / dt;
  }
  for (int32_t i = 0; i < w->actuators.count; ++i) {
    rbc_angular_actuator* c = phys_pool_at<rbc_angular_actuator>(w->actuators, i);
    c->scratch[0] = vector4(0, 0, 0, 0);
    c->scratch[1] = vector4(0, 0, 0, 0);
    vector4 linear;
    phys_velocity_to_pose(c->drive, c->target, dt, linear, c->target_angular_velocity);
  }

  for (int32_t s = 0; s < n; ++s) substep(*w, h, s + 1 == n);

  for (int32_t i = 0; i < w->bodies.count; ++i) {
    rigid_body* b = phys_pool_at<rigid_body>(w->bodies, i);
    // Cleared after the last sub-step and not between them, so the forces last the whole frame and
    // the next one gathers from zero.
    b->force = vector4(0, 0, 0, 0);
    b->torque = vector4(0, 0, 0, 0);
  }
  for (int32_t i = 0; i < w->dists.count; ++i) {
    rbc_dist* c = phys_pool_at<rbc_dist>(w->dists, i);
    // The target counts as reached, so the next frame's rate is 0 unless target_length changes in
    // the meantime.
    c->length = c->target_length;
  }
  for (int32_t i = 0; i < w->actuators.count; ++i) {
    rbc_angular_actuator* c = phys_pool_at<rbc_angular_actuator>(w->actuators, i);
    c->drive = c->target;
  }
}
