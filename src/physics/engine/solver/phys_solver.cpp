// The island solver step: proxies for kinematic partners, the kinds'
// preparation, island sub-steps of solver bodies and rows, and the restore.

#include "physics/engine/solver/phys_solver.h"

#include <cstring>

#include "core/debug/debug.h"
#include "physics/engine/phys_avl.h"
#include "physics/engine/solver/phys_contact_rows.h"
#include "physics/engine/solver/phys_integrate.h"

namespace {

// Latch for the non-finite line: the first bad body of a frame sets it, and it stays set across
// islands and sub-steps until phys_solver_frame_begin clears it.
bool non_finite_reported = false;

constexpr float proxy_max_angle = 1000.0f;

template <typename T>
T* kind_list(rigid_body* root, phys_constraint_kind kind) {
  // The cast is unchecked, so T must be the type that the list of this kind holds; a wrong pairing
  // compiles without complaint.
  return static_cast<T*>(root->constraint_lists[kind]);
}

template <typename T>
T* next_of(T* c) {
  return static_cast<T*>(c->next);
}

struct solver_proxy_traits {
  static uint64_t key(const solver_proxy* p) { return reinterpret_cast<uintptr_t>(p->key); }
};

void solver_proxy_copy(solver_proxy* proxy, const rigid_body* body) {
  // Copies only the rigid_body part, flags included. The downcast on the next line is valid only
  // for a body that carries rigid_body_user, which phys_island_proxy_partner tests before it
  // calls.
  std::memcpy(static_cast<void*>(&proxy->body), static_cast<const void*>(body), sizeof(rigid_body));
  proxy->body.followed_pose = static_cast<const user_rigid_body*>(body)->followed_pose;
  // The proxy is an immovable partner for every row: it never has a solver body.
  proxy->body.solver = nullptr;
}

// Every constraint of every list of the island root, kind by kind.
template <typename F>
void for_each_constraint(rigid_body* root, F&& f) {
  // The link is read after f returns, so f may change a constraint's body fields but must not
  // unlink it.
  for (int kind = 0; kind < phys_kind_count; ++kind)
    for (rbc_base* c = root->constraint_lists[kind]; c != nullptr; c = c->next) f(static_cast<phys_constraint_kind>(kind), c);
}

// Must run before build_rows in each island sub-step, because body->solver still points at the
// record of the sub-step before, in memory that is being carved again.
void build_solver_bodies(phys_solver_context& context, rigid_body* root) {
  for (rigid_body* body = root; body != nullptr; body = body->island_next) {
    auto* sb = static_cast<solver_body*>(phys_solver_carve(context, sizeof(solver_body), 16));
    if (sb == nullptr) {
      // It sits out this island sub-step: immovable for the rows, not moved.
      body->solver = nullptr;
      // The bodies after this one fail too: a failed carve leaves the cursor where it was, and
      // they ask for the same size.
      continue;
    }
    phys_solver_list_append(context.body_head, context.body_tail, sb);
    // Carved memory still holds whatever was there before, so the velocity changes have to be
    // zeroed by hand.
    sb->dv = phys_v_zero();
    sb->dw = phys_v_zero();
    rigid_body_world_inverse_inertia(body->inv_inertia, body->pose, body->inv_inertia_world);
    body->solver = sb;
    sb->body = body;
    sb->inv_mass = body->inv_mass;
  }
}

// The order of the kinds is also the order of claims on the arena: contacts come last and get what
// the other kinds have left.
void build_rows(phys_solver_context& context, rigid_body* root, float h) {
  for (auto* c = kind_list<rbc_point>(root, phys_kind_point); c != nullptr; c = next_of(c))
    rbc_point_build_rows(c, context, h);
  for (auto* c = kind_list<rbc_hinge>(root, phys_kind_hinge); c != nullptr; c = next_of(c))
    rbc_hinge_build_rows(c, context, h);
  for (auto* c = kind_list<rbc_dist>(root, phys_kind_dist); c != nullptr; c = next_of(c))
    rbc_dist_build_rows(c, context, h);
  for (auto* c = kind_list<rbc_ragdoll>(root, phys_kind_ragdoll); c != nullptr; c = next_of(c))
    rbc_ragdoll_build_rows(c, context, h);
  for (auto* c = kind_list<rbc_wheel>(root, phys_kind_wheel); c != nullptr; c = next_of(c))
    rbc_wheel_build_rows(c, context, h);
  for (auto* c = kind_list<rbc_angular_actuator>(root, phys_kind_angular_actuator); c != nullptr; c = next_of(c))
    rbc_angular_actuator_build_rows(c, context, h);
  for (auto* c = kind_list<rbc_contact>(root, phys_kind_contact); c != nullptr; c = next_of(c))
    rbc_contact_build_rows(c, context, h);
}

// Splits an iteration budget over n island sub-steps, rounding down but never below one sweep: 8
// over 3 gives 2 each (6 in all), 3 over 8 gives 1 each. n must not be zero.
int32_t sweeps_for(int32_t iterations, int32_t n) {
  const int32_t s = iterations / n;
  return s < 2 ? 1 : s;
}

}  // namespace

// ---- the arena ----

void phys_solver_set_arena(phys_solver_context& context, void* begin, uint32_t bytes) {
  auto* b = static_cast<uint8_t*>(begin);
  context.arena_begin = b;
  // A null block leaves all four pointers null, which phys_solver_carve treats as a full arena.
  context.arena_end = b != nullptr ? b + bytes : nullptr;
  context.arena_cursor = b;
  context.arena_mark = b;
}

void* phys_solver_carve(phys_solver_context& context, uint32_t size, uint32_t align) {
  if (context.arena_begin == nullptr || context.arena_cursor == nullptr || context.arena_end == nullptr) {
    phys_report_scratch_full("solver records");
    return nullptr;
  }
  const uintptr_t cursor = reinterpret_cast<uintptr_t>(context.arena_cursor);
  // Rounds up to the alignment, which must be a power of two: a cursor at 0x1004 with align 16
  // gives 0x1010.
  const uintptr_t start = (cursor + (align - 1)) & ~uintptr_t(align - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(context.arena_end);
  // The first test catches an address that wrapped, the second keeps the unsigned subtraction from
  // going below zero. A record that exactly fills the rest still fits.
  if (start < cursor || start > end || end - start < size) {
    phys_report_scratch_full("solver records");
    return nullptr;
  }
  context.arena_cursor = reinterpret_cast<uint8_t*>(start + size);
  return reinterpret_cast<void*>(start);
}

void phys_solver_frame_begin() { non_finite_reported = false; }

void phys_solver_report_non_finite_body() {
  if (non_finite_reported) return;
  non_finite_reported = true;
  debug_printf("phys_island_solve: a body's pose or velocity is not finite; it keeps its last pose, at rest.");
}

// ---- inertia ----

void rigid_body_world_inverse_inertia(const vector4& inv_inertia, const matrix4x4& pose, vector4 out_rows[3]) {
  const float D[3] = {inv_inertia.x, inv_inertia.y, inv_inertia.z};
  float out[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      // Row k of the pose is body axis k in world space, so each axis adds its own inverse
      // inertia. With D = (1, 2, 3) and a quarter turn about z, the world diagonal becomes (2, 1,
      // 3).
      for (int k = 0; k < 3; ++k) sum += pose.m[k][i] * D[k] * pose.m[k][j];
      out[i][j] = sum;
    }
  }
  for (int i = 0; i < 3; ++i) out_rows[i] = vector4(out[i][0], out[i][1], out[i][2], out[i][3]);
}

// ---- proxies ----

solver_proxy* solver_proxy_tree_find(solver_proxy* root, const rigid_body* key) {
  return phys_avl_find<solver_proxy, solver_proxy_traits>(root, reinterpret_cast<uintptr_t>(key));
}

void solver_proxy_tree_insert(solver_proxy*& root, const rigid_body* key, solver_proxy* proxy) {
  // The key has to be set before the insert, since the tree orders nodes by reading it from the
  // proxy. The root is a reference because balancing can change it.
  proxy->key = key;
  phys_avl_insert<solver_proxy, solver_proxy_traits>(&root, proxy);
}

void phys_island_proxy_partner(phys_solver_context& context, solver_island_state& state, rbc_base* constraint) {
  rigid_body** field = nullptr;
  // End a is tried first, so when both ends are user bodies only a is replaced and b keeps the
  // real one.
  if (constraint->a != nullptr && (constraint->a->flags & rigid_body_user) != 0) {
    field = &constraint->a;
  } else if (constraint->b != nullptr && (constraint->b->flags & rigid_body_user) != 0) {
    field = &constraint->b;
  } else {
    return;
  }
  rigid_body* body = *field;
  // Constraints on the same user body share one proxy, so they see the same motion and it advances
  // once per island sub-step.
  solver_proxy* proxy = solver_proxy_tree_find(state.tree, body);
  if (proxy == nullptr) {
    proxy = static_cast<solver_proxy*>(phys_solver_carve(context, sizeof(solver_proxy), 16));
    // Without a proxy the constraint keeps the real user body, which is as
    // immovable for the rows; it only does not move within the sub-step.
    if (proxy == nullptr) return;
    solver_proxy_copy(proxy, body);
    solver_proxy_tree_insert(state.tree, body, proxy);
    // The tree serves the lookup by body, the list serves the walk that advances the proxies.
    proxy->next = state.proxies;
    state.proxies = proxy;
  }
  auto* restore = static_cast<solver_restore*>(phys_solver_carve(context, sizeof(solver_restore), 4));
  // A constraint that could not be given back its body must never be pointed
  // at the proxy.
  if (restore == nullptr) return;
  // Points into the constraint itself, so the constraint must stay where it is until the restore.
  restore->field = field;
  restore->body = body;
  restore->next = state.restores;
  state.restores = restore;
  *field = &proxy->body;
}

void solver_proxy_advance(solver_proxy* proxy, float h) {
  rigid_body& b = proxy->body;
  for (int c = 0; c < 4; ++c) b.pose.m[3][c] += (&b.velocity.x)[c] * h;
  matrix4x4 R;
  phys_rotation_from_angular_velocity(R, b.angular_velocity, h, proxy_max_angle);
  phys_turn_rows(b.pose, R);
}

// ---- the island solve ----

void phys_island_solve(phys_solver_context& context, rigid_body* root) {
  if (root == nullptr) return;
  const int32_t n = root->island_substeps;
  const float dt = root->island_dt;

  // Drops every record of the island solved before; nothing may still point at its proxies.
  context.arena_cursor = context.arena_begin;
  solver_island_state state{nullptr, nullptr, nullptr};

  for_each_constraint(root, [&](phys_constraint_kind kind, rbc_base* c) {
    phys_island_proxy_partner(context, state, c);
    switch (kind) {
      case phys_kind_hinge:
        rbc_hinge_pre_solve(static_cast<rbc_hinge*>(c), dt);
        break;
      case phys_kind_ragdoll:
        rbc_ragdoll_pre_solve(static_cast<rbc_ragdoll*>(c), dt);
        break;
      case phys_kind_wheel:
        rbc_wheel_pre_solve(static_cast<rbc_wheel*>(c), dt);
        break;
      default:
        break;
    }
  });

  // Proxies and restore records lie below the mark and last for the whole solve; what is carved
  // above it is discarded at each island sub-step.
  context.arena_mark = context.arena_cursor;

  // With no island sub-steps nothing moves, but the restore and the post-solve calls below still
  // run.
  if (n > 0) {
    context.pass1_sweeps = sweeps_for(context.pass1_iterations, n);
    context.pass2_sweeps = sweeps_for(context.pass2_iterations, n);
    context.pass1_tolerance = 0.01f;
    context.pass2_tolerance = 0.25f;
    context.h = float(double(dt) / double(n));
    const float h = context.h;

    for (int32_t s = 0; s < n; ++s) {
      context.arena_cursor = context.arena_mark;
      // The rewind makes the old records free for reuse, so every list must start empty again.
      context.body_head = context.body_tail = nullptr;
      context.row_head = context.row_tail = nullptr;
      context.point_row_head = context.point_row_tail = nullptr;
      context.angular_row_head = context.angular_row_tail = nullptr;
      context.wheel_rows_head = context.wheel_rows_tail = nullptr;
      context.manifold_head = context.manifold_tail = nullptr;

      build_solver_bodies(context, root);
      build_rows(context, root, h);

      context.current_stamp = context.stamp + uint32_t(s);
      // The last sub-step hands over new_stamp in place of the next number: with stamp 10 and n =
      // 3 the pairs are 10 and 11, 11 and 12, 12 and new_stamp.
      context.next_stamp = s + 1 == n ? context.new_stamp : context.current_stamp + 1;

      phys_island_substep_solve(context);

      // Proxies move after the solve, so the first sub-step sees them at their starting pose and
      // each later one sees them h further on.
      for (solver_proxy* p = state.proxies; p != nullptr; p = p->next) solver_proxy_advance(p, h);
      for (auto* c = kind_list<rbc_dist>(root, phys_kind_dist); c != nullptr; c = next_of(c))
        rbc_dist_advance_length(c, h);
      for (auto* c = kind_list<rbc_angular_actuator>(root, phys_kind_angular_actuator); c != nullptr; c = next_of(c))
        rbc_angular_actuator_advance_target(c, h);
    }
  }

  // Comes before the post-solve calls so that they see the real bodies, and must not be skipped,
  // or constraints would keep pointing into the arena.
  for (solver_restore* r = state.restores; r != nullptr; r = r->next) *r->field = r->body;

  // Post-solve gets the whole dt, as pre-solve did, not the sub-step's h.
  for (auto* c = kind_list<rbc_point>(root, phys_kind_point); c != nullptr; c = next_of(c)) rbc_point_post_solve(c, dt);
  for (auto* c = kind_list<rbc_wheel>(root, phys_kind_wheel); c != nullptr; c = next_of(c)) rbc_wheel_post_solve(c, dt);
}

// ---- the ragdoll and wheel kinds ----

// The ragdoll kind's operations are in phys_ragdoll_joint.cpp, the wheel's in
// phys_wheel_rows.cpp.
