#pragma once
// The input manager's rumble requests. Rumble effects add a request with a
// strength and a duration, ask whether it still runs and remove it; once per
// frame the table expires finished requests, takes the strongest live one,
// smooths it and sends it to the current device. Pausing suspends the
// output; ending a session clears every request.
//
// Effects, the frame update and the pause code may reach the table from
// different threads: every change of the entries, the counters and the
// levels happens under the table's lock.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"

class input_mgr;

struct rumble_request {
  float strength;  // 0-1
  float duration;  // seconds; 0 or less: until removed

  rumble_request() : strength(0.0f), duration(0.0f) {}
  rumble_request(float strength_, float duration_) : strength(strength_), duration(duration_) {}
};
static_assert(sizeof(rumble_request) == 8, "two floats");

struct rumble_entry {
  float strength;
  float duration;
  float elapsed;
  uint32_t id;  // 0: free
};
static_assert(sizeof(rumble_entry) == 16, "four words");

void rumble_entry_clear(rumble_entry& entry);

class rumble_request_table {
 public:
  static constexpr int entry_count = 20;

  explicit rumble_request_table(input_mgr* owner);

  // The first free entry (lowest index) takes the request under the next id
  // (1 after the ids wrap to 0); 0 and nothing changed when all are busy.
  uint32_t add(const rumble_request& request);
  // Frees the entry with the id; nothing for 0 or an id no entry carries.
  void remove(uint32_t id);
  // Whether an entry carries the id (never for 0). Reads without the lock:
  // an answer a moment stale is harmless.
  bool contains(uint32_t id) const;

  // The frame step. Unless suspended every live request ages by dt and one
  // past its positive duration is freed; the level is the strongest request
  // live at the start of the step (0 when none or while suspended), smoothed
  // and sent; then the frame's send is open again.
  void update(float dt);
  // One pause level more; sends 0.
  void suspend();
  // One pause level less (the game is unpaused).
  void resume();
  // Frees every request, drops the smoothed level and sends 0.
  void clear();
  // Smooths the level and sends it to the input manager's current device
  // (none: nothing happens), once a frame; 0 while the manager's rumble is
  // muted. The smoothed level moves dt x 30 of the way (at most all of it)
  // towards the level last sent. A rising level is sent with the lag of the
  // smoothed output added (at most 1), a short kick; a falling one is sent
  // at once. The lock is held.
  void apply_level(float level, float dt);

  uint32_t next_id;  // the id last handed out
  int32_t suspend_count;  // > 0: output suspended
  rumble_entry entries[entry_count];
  recursive_lock lock;
  float target_level;  // the level last chosen (and sent)
  float output_level;  // the smoothed level the next step starts from
  uint8_t sent;        // this frame's level has gone to the device
  input_mgr* owner;    // whose current device is driven
};
static_assert(offsetof(rumble_request_table, entries) == 8);
static_assert(offsetof(rumble_request_table, lock) == 328);
static_assert(offsetof(rumble_request_table, target_level) == 344);
static_assert(offsetof(rumble_request_table, sent) == 352);
