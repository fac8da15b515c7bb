#pragma once
// Pack slots: a fixed piece of pack memory (one buffer per pack part) with
// the state of the pack that occupies it. A load reads the parts into the
// buffers (pack_streamer), fixes the directory up, then walks the resource
// types 0 to 103 through one handler per type, a little per frame under a
// time budget; an unload walks them 103 down to 0.
//
// States and events (the slot callback gets the event number):
//   0 empty -> 1 reading (event 0) -> 2 read (event 1) -> 4 loaded (event 3)
//   1 reading -> 0 empty (cancelled, event 2)
//   4 loaded -> 3 unloading (event 4) -> 0 empty (event 5 asked first; event
//   6 from the streamer's step afterwards)
// Slots in states 2, 3 and 4 are searched by lookups; 0 and 1 are not.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "resources/packs/pack_name_index.h"
#include "resources/resource_key.h"
#include "resources/packs/streaming/time_budget.h"
#include "resources/resource_type_table.h"

struct pack_directory;
class resource_partition;
class resource_pack_slot;
class worldly_pack_slot;
class resource_handler_base;
class pack_streamer;

enum pack_slot_state : uint32_t {
  pack_slot_empty = 0,
  pack_slot_reading = 1,
  pack_slot_read = 2,
  pack_slot_unloading = 3,
  pack_slot_loaded = 4,
};

enum pack_slot_event : uint32_t {
  pack_event_read_started = 0,
  pack_event_read_done = 1,
  pack_event_cancelled = 2,
  pack_event_loaded = 3,
  pack_event_unload_requested = 4,
  pack_event_unload_step = 5,  // a true answer postpones the unload step
  pack_event_unloaded = 6,
};

// (event, streamer, slot, timer) -> bool; only event 5's answer is read.
using pack_slot_callback = bool (*)(uint32_t event, pack_streamer* streamer, resource_pack_slot* slot,
                                    time_budget* timer);

class resource_pack_slot {
 public:
  resource_pack_slot();
  resource_pack_slot(const resource_pack_slot&) = delete;
  resource_pack_slot& operator=(const resource_pack_slot&) = delete;

  // true = out of time, call again on a later frame.
  virtual bool load_step(time_budget* timer);
  // Releases the directory; never out of time.
  virtual bool unload_step(time_budget* timer);
  virtual ~resource_pack_slot();
  // Part capacities and buffers 0, callback null, then clear.
  virtual void reset();
  // Key (0, 0), name empty, directory null, toc_value 0, release progress 0.
  virtual void clear();

  // The slot's share of a streamer step: state 2 loads, state 3 unloads,
  // each inside the slot's resource context scope.
  void update(float dt, time_budget* timer);
  // Starts a load: cleared, the pack's name and key (name, 95), toc_value
  // and callback, state 1, event 0.
  void begin_load(const char* pack_name, uint32_t value, pack_slot_callback slot_callback, pack_streamer* streamer);
  // Calls the callback (false without one).
  bool notify(uint32_t event, pack_streamer* streamer, time_budget* timer);
  // The last step of an unload: the directory's entry list is released, its
  // extra field and last word cleared, and the slot forgets it.
  void release_directory();
  // The object of a resource of this slot's pack (and its fall-backs).
  void* get_resource(resource_key key, uint32_t* size, resource_pack_slot** found) const;
  bool is_searchable() const { return state == pack_slot_read || state == pack_slot_unloading || state == pack_slot_loaded; }

  resource_key key;  // (name hash, 95) while a pack occupies the slot
  mString name;
  uint32_t state;
  uint32_t part_capacity[2];  // multiples of 4096
  uint8_t* part_buffer[2];
  pack_directory* directory;
  uint32_t toc_value;
  uint32_t release_progress;  // progress_state of releasing the directory
  resource_partition* partition;
  pack_slot_callback callback;
  // The reuse choice's inputs: a locked slot (flag bit 0) is never chosen,
  // and among the others the one of the largest priority goes first.
  float priority;
  uint32_t flags;
  static constexpr uint32_t flag_locked = 1u;
  // The directory's lookups by key: built by the directory's fix-up,
  // dropped with the directory.
  pack_name_index name_index;
};

// The entities a pack created: destroyed one by one by the unload walk.
struct pack_entity_list {
  uint32_t state;  // progress_state
  uint32_t cursor;
  void* list;
};
static_assert(sizeof(pack_entity_list) == 12);

// The world's part of a pack's entity list is pack_streaming_services'
// entity_list_step and take_entity_list (resources/packs/streaming/
// pack_streaming.h), installed with the game; until then a slot has no list
// and nothing to destroy.

class worldly_pack_slot : public resource_pack_slot {
 public:
  worldly_pack_slot();
  ~worldly_pack_slot() override;

  // The load walk: types 0 to 103, each handler offering its entries.
  bool load_step(time_budget* timer) override;
  // The unload walk: the entity list, then types 103 down to 0, then the
  // directory's release.
  bool unload_step(time_budget* timer) override;
  void reset() override;
  void clear() override;

  // The list of entities the pack created (taken on first use).
  void* get_entity_list();

  uint32_t load_progress;
  uint32_t unload_progress;
  resource_handler_base* handlers[resource_type_count];
  pack_entity_list* entity_list;

 private:
  void finish_pass();
};
