#pragma once
// The run-time state of a cross-neighbourhood spawn (spawn_items.h), and
// what the spawn table manager and the pack and spawn point unloads ask of
// every cross-neighbourhood item of the current selection.

#include <cstdint>
#include <vector>

class active_spawn_item;
class cross_neighborhood_spawn;
class finger_of_god;
struct reserved_spawn_position;

struct cross_spawn_state {
  // The one live instance, or null.
  active_spawn_item* live_item = nullptr;
  // The points of all stages, stage by stage: spawn point list records,
  // held in the spawn table manager's borrowed positions.
  std::vector<reserved_spawn_position*> points;
  // How many points each stage gave when the points were built: a list
  // with no free point gives none, so a stage's points are found by these
  // counts, never by its number of names.
  std::vector<uint32_t> stage_points;
  std::vector<finger_of_god*> fog_markers;  // while the stage time is not positive
  std::vector<uint32_t> map_points;  // zoom-map slots while it is
  std::vector<float> timers;         // time left per point, in point order
  uint8_t quest_event_sent = 0;
  uint32_t current_stage = 0;
};

// The item's standing step, once a frame (spawn_table_manager.h): an item
// whose hero has arrived goes live; one whose hero has left ends its live
// instance (released with its packs left, out of the pack manager's lists
// and the manager's, destroyed) and takes its markers away.
void cross_spawn_stand(cross_neighborhood_spawn& item, float dt);

// A live item is being destroyed: every cross-neighbourhood item of the
// selection that had it as its live instance forgets it.
void cross_spawns_forget_live_item(const active_spawn_item* item);

// Spawn point list records are going (their collection unloads): the
// manager's borrowed positions drop them, a live item standing on one
// stands nowhere, and a cross-neighbourhood item holding one gives all its
// points back and builds them again on its next update.
void cross_spawns_forget_points(const std::vector<reserved_spawn_position*>& going);

// The cross-neighbourhood item, in the selection's cross-neighbourhood
// items and then its quest ones, whose live instance runs the caller.
class script_instance;
cross_neighborhood_spawn* cross_spawn_of_script(const script_instance* caller);
