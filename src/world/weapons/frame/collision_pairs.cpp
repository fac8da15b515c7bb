/*
 * Keeps timed pair records in one list: callers append and look up, and a frame step ages the
 * records and erases the spent ones. Each public function takes the lock before it calls pairs(),
 * which does no locking itself.
 */
#include "world/weapons/frame/collision_pairs.h"

#include <list>

#include "core/locks/recursive_lock.h"

namespace {

recursive_lock g_lock{};
std::list<collision_pair>& pairs() {
  static std::list<collision_pair> list;
  return list;
}

}  // namespace

void collision_pair_add(uint32_t a, uint32_t b, uint32_t flag, float seconds) {
  recursive_lock_guard guard(&g_lock);
  // A repeated pair gets a second record; a find returns the one added first.
  pairs().push_back({a, b, flag, seconds});
}

bool collision_pair_find(uint32_t a, uint32_t b, collision_pair* out) {
  recursive_lock_guard guard(&g_lock);
  for (const collision_pair& p : pairs()) {
    if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) {
      if (out != nullptr) *out = p;
      return true;
    }
  }
  return false;
}

void collision_pair_list_frame_advance(float dt) {
  recursive_lock_guard guard(&g_lock);
  std::list<collision_pair>& list = pairs();
  for (auto it = list.begin(); it != list.end();) {
    if (it->seconds_left > 0.0f) {
      it->seconds_left -= dt;
      // With 0.25 left and a dt of 0.5, the -0.25 becomes exactly 0, which the equality test below
      // needs.
      if (it->seconds_left < 0.0f) it->seconds_left = 0.0f;
    }
    if (it->seconds_left == 0.0f)
      it = list.erase(it);
    else
      ++it;
  }
}

uint32_t collision_pair_count() {
  recursive_lock_guard guard(&g_lock);
  return static_cast<uint32_t>(pairs().size());
}

void collision_pair_list_clear() {
  recursive_lock_guard guard(&g_lock);
  pairs().clear();
}
