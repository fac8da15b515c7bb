#pragma once
// The streaming step of each tick, the waits until the streamers settle,
// the requests of packs by name and the boot load of the "game" pack.

#include <cstdint>

#include "core/base/service_table.h"
#include "resources/packs/streaming/pack_streamer.h"

struct pack_entity_list;
class worldly_pack_slot;
struct time_budget;

// The streaming step of one tick: every partition's streamer takes one step
// under a budget of `budget` seconds, raised to at least 0.03 s unless the
// world has started and the front end is up without its black screen.
void pack_streaming_step(float dt, float budget);
// The budget the step uses for a given one.
float pack_streaming_budget(float budget);
bool pack_streaming_busy();

// What the streaming step and the waits ask of the game, installed by the
// game. Each default answers as noted.
struct pack_streaming_services {
  bool (*world_started)();        // the game world has started (default: not yet)
  bool (*quit_requested)();       // the game's quit flag (default: never)
  // The timers that the app tick counts down: a completed load clears
  // their pending-pack mark (the renderer's post-processing keeps them).
  void (*load_completed)();
  // The two wait callbacks that clear the renderer's device bindings,
  // handed to the waits as they are (default: none); the second while the
  // game flow's top state is 8 and the world's loading condition holds
  // (default: never).
  bool (*wait_callback)();
  bool (*loading_wait_callback)();
  bool (*use_loading_wait)();
  // Copies a pack name requested for partition 1 into the game's save data.
  void (*remember_level_pack)(const char* name);
  // The world's part of a pack's entity list: destroys the pack's entities
  // under the budget (true = out of time), and the list from the world's
  // pool, taken on first use. Until installed a slot has no list and nothing
  // to destroy.
  bool (*entity_list_step)(pack_entity_list* list, worldly_pack_slot* slot, time_budget* timer);
  void* (*take_entity_list)(worldly_pack_slot* slot);
  // The layers' parts, which the game hands over with its own: the
  // interface's, the front end exists and shows its black screen (default:
  // yes); the world's, the pack memory service's step (default: nothing);
  // the sound layer's, its step during the waits (default: nothing). Each
  // reads its layer when asked and answers as its default while the layer
  // is down; outside a game nothing steps the streamers or waits on them.
  bool (*front_end_black)();
  void (*mission_memory_advance)(float dt);
  void (*sound_advance)(float dt);
};
extern service_table<pack_streaming_services> pack_streaming;

// Requests by name: each queues the pack for slot 0 of one partition unless
// a slot of that partition already holds it (in any state but empty).
void request_region_pack(const char* name);                 // partition 11
void request_pack_and_wait(const char* name);               // partition 1, then waits
void request_pack_optional_wait(const char* name, bool wait);  // partition 9
// A script's pack by name (partition 3, where the script library's
// requests go; a heap partition cuts it a slot of the pack's sizes, or takes
// an empty one that fits again), then the wait until settled; and its
// release: a slot that holds the pack loaded is unloaded, then the wait
// again. Releasing a pack no slot holds does nothing.
void request_script_pack_and_wait(const char* name);
void release_script_pack_and_wait(const char* name);
// Waits until settled, unloads all the partition's packs, waits again.
void reload_partition(uint32_t index);
// The wait with step 0.02 s.
void streamer_run_until_settled(pack_streamer* streamer);
// The same within `limit_seconds` of the game clock or `pass_limit` steps
// (0: no bound of that kind); true when it settled.
bool streamer_run_until_settled_within(pack_streamer* streamer, float limit_seconds, uint32_t pass_limit);

// The boot load of the game flow: the steps around the "game" pack that
// belong to other subsystems, in the order the load runs them.
struct game_pack_load_steps {
  void (*before_request)();                 // creates the behaviour-script parser
  pack_slot_callback slot_callback;         // partition 0's slot callback (the forest set-up)
  bool (*wait_callback)();                  // the first wait callback
  // Inside partition 0's first slot's context, with the pack system's locks
  // held: the parser deleted, the behaviour system, the fight director, the
  // text table, the boot packs' notice and the game flow's next state.
  void (*inside_context)(resource_pack_slot* slot);
};
// Queues "game" for slot 0 of partition 0, waits until settled and runs the
// steps; false (reported) when partition 0 is missing or the request was refused.
bool load_game_pack(const game_pack_load_steps& steps);
