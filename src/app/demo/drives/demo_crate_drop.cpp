/*
 * Starts physics on a fixed set of crates once the hero is placed, then polls them each world
 * frame until all rest or patience runs out, and prints one result line. The flags form a small
 * state machine: enabled opens it, dropped marks the start, and reported ends it until the next
 * enable call. Crates are kept as hashed ids and looked up again on each poll.
 */
#include "app/demo/drives/demo_crate_drop.h"

#include <cstdio>
#include <string>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

namespace {

bool enabled = false;
bool dropped = false;
bool reported = false;
uint32_t frames = 0;
uint32_t count = 0;
uint32_t crate_ids[demo_crate_count] = {};  // by id: a district that unloads takes its crates along
float drop_heights[demo_crate_count] = {};

// Starts each crate that is loaded as a dropped prop: no velocity, released
// at rest and its record dropped with its last body.
void drop() {
  count = 0;
  for (uint32_t i = 0; i < demo_crate_count; ++i) {
    const uint32_t id = demo_crate_id(i);
    entity_base* e = find_entity_any_flavor(&id);
    if (e == nullptr) continue;
    const vector4 still(0, 0, 0, 0);
    if (phys_entity_start(e, phys_mode_release_at_rest | phys_mode_destroy_when_empty, &still, 0.0f, nullptr) ==
        nullptr)
      continue;
    // Height and id share one index, so both arrays stay packed when a crate is skipped: if only
    // crate 3 is not loaded, crate 4 goes to index 3.
    drop_heights[count] = e->world_po->m[3][1];
    crate_ids[count++] = id;
  }
}

uint32_t at_rest() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    entity_base* e = find_entity_any_flavor(&crate_ids[i]);
    // A crate whose entity is gone counts as resting; otherwise an unloaded district would hold up
    // the report until patience ran out.
    if (e == nullptr || (e->flags2 & entity_flags2_has_body) == 0) ++n;
  }
  return n;
}

// How far the crates still loaded have come down since they were dropped.
float fallen() {
  float sum = 0.0f;
  for (uint32_t i = 0; i < count; ++i)
    if (entity_base* e = find_entity_any_flavor(&crate_ids[i])) sum += drop_heights[i] - e->world_po->m[3][1];
  return sum;
}

}  // namespace

uint32_t demo_crate_id(uint32_t i) {
  char text[32];
  snprintf(text, sizeof text, "demo_crate_%02u", i);
  return compute_string_hash(text);
}

void demo_crate_drop_enable(bool on) {
  enabled = on;
  dropped = reported = false;
  frames = count = 0;
}

void demo_crate_drop_step(world* w) {
  if (!enabled || reported || w == nullptr || w->hero == nullptr || g_game == nullptr || !g_game->hero_placed) return;
  if (!dropped) {
    drop();
    dropped = true;
    if (count == 0) {
      printf("demo crates: none to drop\n");
      fflush(stdout);
      reported = true;
    }
    // Polling begins on the world frame after the drop, which is counted as frame 1.
    return;
  }
  ++frames;
  const uint32_t resting = at_rest();
  if (resting == count) {
    printf("demo crates: %u dropped, %u at rest after %u world frames, %.1f m fallen in all\n", count, resting,
           frames, fallen());
  } else if (frames >= demo_crate_patience_frames) {
    printf("demo crates: %u dropped, %u at rest after %u world frames, %.1f m fallen in all, still falling\n", count,
           resting, frames, fallen());
  } else {
    return;
  }
  fflush(stdout);
  reported = true;
}
