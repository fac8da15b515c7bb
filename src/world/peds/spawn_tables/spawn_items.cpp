#include "world/peds/spawn_tables/spawn_items.h"

#include "core/math/scalar/random.h"

namespace {

// One timer for every random item: an item that fires starts it again for
// all of them.
float random_item_timer = 0.0f;
uint32_t instance_counter = 0;

}  // namespace

mString scripted_spawn_item::next_instance_name() const { return mString(0, "%s%d", name.c_str(), instance_counter++); }

bool random_scripted_spawn_item::should_spawn(float dt) {
  random_item_timer += dt;
  if (random_item_timer < interval) return false;
  random_item_timer = 0.0f;
  return random_float(1.0f) < chance;
}

void random_scripted_spawn_item::reset_shared_timer() { random_item_timer = 0.0f; }

bool always_on_scripted_spawn_item::should_spawn(float dt) {
  if (live_count == 0) {
    respawn_delay -= dt;
    if (respawn_delay < 0.0f) respawn_delay = 0.0f;
  }
  return true;
}
