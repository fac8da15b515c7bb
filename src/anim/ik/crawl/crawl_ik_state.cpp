/*
 * Snapshots a crawler's animated hands and feet, defines the crawl's shared state and implements
 * the spin lock that guards it. The capture takes world and entity-space limb positions from one
 * placement, so the two agree. Neither the capture nor the forward realignment locks, so a caller
 * working on the shared state must already hold the lock.
 */
#include "anim/ik/crawl/crawl_ik_state.h"

#include <atomic>

#include "anim/mocomp/mocomp_interfaces.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "win32/win_kernel.h"

crawl_limb_pose::crawl_limb_pose() {
  for (int i = 0; i < crawl_limb_count; ++i) {
    limb_matrices[i].set_identity();
    root_matrices[i].set_identity();
  }
}

void crawl_limb_pose::capture(entity_base* crawler) {
  static const uint32_t limb_end_names[crawl_limb_count] = {
      compute_string_hash("BIP01 L HAND"), compute_string_hash("BIP01 R HAND"), compute_string_hash("BIP01 L FOOT"),
      compute_string_hash("BIP01 R FOOT")};
  const matrix4x4& world = *crawler->world_po;
  matrix4x4 inverse;
  // This inverse is right only while the placement has no scale.
  matrix4x4_orthonormal_inverse(inverse, world);
  conglomerate* g = as_conglomerate(crawler);
  for (int i = 0; i < crawl_limb_count; ++i) {
    matrix4x4 m = world;
    // A missing bone (a negative index other than the conglomerate's own)
    // leaves the limb end at the crawler's origin.
    if (g != nullptr) {
      const int16_t index = g->find_member_index(limb_end_names[i]);
      if (index >= 0 && !g->get_member_abs_po(index, m)) m = world;
    }
    limb_world_positions[i] = po_position(m);
    matrix4x4_multiply(limb_matrices[i], m, inverse);
    limb_local_positions[i] = po_position(limb_matrices[i]);
  }
  float offset = 0.0f;
  if (!als_owner().get_floor_offset(crawler, &offset)) offset = 0.0f;
  floor_offset = offset;
}

crawl_ik_state crawl_ik{};

void spin_lock_acquire(uint32_t* lock) {
  std::atomic_ref<uint32_t> word(*lock);
  uint32_t expected = 0;
  while (!word.compare_exchange_weak(expected, 1u, std::memory_order_acquire)) {
    // A failed exchange stores the value it saw in expected; left at 1, the next try would match a
    // held lock and take it.
    expected = 0;
    SwitchToThread();
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void crawl_ik_unlock() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::atomic_ref<uint32_t>(crawl_ik.crawl_ik_lock).store(0, std::memory_order_release);
}

crawl_ik_lock_guard::crawl_ik_lock_guard() { spin_lock_acquire(&crawl_ik.crawl_ik_lock); }

void crawl_surface_frame_realign_forward(crawl_surface_frame& frame, const vector3d& direction) {
  // Needs a unit up. With up (0, 1, 0), direction (0, 0.2, 0.3) leaves (0, 0, 0.3), so forward
  // becomes (0, 0, 1).
  const vector3d v = v3_sub(direction, v3_scale(frame.up, vector3d_dot(frame.up, direction)));
  const float length = v.length();
  if (length > 0.0001f) frame.forward = v3_scale(v, 1.0f / length);
}
