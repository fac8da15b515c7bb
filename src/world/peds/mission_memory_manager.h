#pragma once
// The pack memory service: the mission, script and spawn packs loaded on top
// of the streamed city. Partition 3 holds mission and script packs (cut from
// its heap, or from one of its numbered blocks), partition 10 the packs that
// spawning pushes. The in-flight count says whether a load or unload it asked
// for is still under way; the queues let loads and unloads be asked for ahead
// and run one at a time while nothing is in flight.
//
// One process-wide object, made by the world's registration; the streaming
// step advances it every frame (`mission_memory_advance`). The population
// asks it through the names it uses (is_loading, holds_script_pack,
// load_script_pack, release_script_pack), the pack natives above through
// push_pack and pop_pack.

#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "core/strings/mstring.h"

class pack_streamer;
class resource_pack_slot;
struct time_budget;

struct mission_pack_record {
  mString name;
  int32_t number;
};

// What get_pack_status answers.
enum mission_pack_status : int32_t {
  mission_pack_unknown = 0,
  mission_pack_queued_load = 1,
  mission_pack_loading = 2,
  mission_pack_loaded = 3,
  mission_pack_queued_unload = 4,
  mission_pack_unloading = 5,
};

class mission_memory_manager {
 public:
  static constexpr uint32_t mission_partition = 3;
  static constexpr uint32_t spawn_partition = 10;
  static constexpr int32_t any_tag = -2;

  mission_memory_manager();
  virtual ~mission_memory_manager();

  // ---- for game code ----
  // When no name is set: it becomes the name lower-cased, true; else false.
  bool claim_current_name(const mString& name, int32_t unused);
  void clear_current_name() { current_name.clear(); }
  // Loaded in partition 10, or failing that in partition 3.
  bool is_pack_held(const char* name) const;
  // A slot of partition 3 holds a pack (in any state but empty).
  bool holds_mission_packs() const;

  // ---- the population's names for them ----
  bool is_loading() const { return in_flight != 0; }
  bool holds_script_pack(const char* name) const { return is_pack_held(name); }
  void load_script_pack(const char* mission, const char* pack, int32_t count) { push_pack(mission, pack, count); }
  void release_script_pack(const char* mission, const char* pack, int32_t count) { pop_pack(mission, pack, count); }
  // The two memory sizes of a pack from the table of contents; false
  // (reported) for a pack it does not list.
  bool pack_sizes(const char* name, uint32_t sizes[2]) const;
  // The largest piece free in partition 3's pool 0: of block `slot`
  // (0 and up), or of its common heap (-1). 0 without the partition.
  uint32_t free_space(int32_t slot) const;
  // Partition 3's blocks cut anew from a list (a count, then sizes).
  bool apply_slot_layout(const uint32_t* list);

  // ---- pushes and pops ----
  int32_t get_pack_status(const char* name, int32_t* number) const;
  void push_pack(const char* owner, const char* pack, int32_t count);
  void pop_pack(const char* owner, const char* pack, int32_t count);
  // The same, then partition 3's streamer runs until it settles, for at
  // most settle_limit_seconds of the game clock or settle_pass_limit steps:
  // a load that never ends is reported and the caller goes on. True when
  // the partition settled.
  bool push_pack_and_settle(const char* owner, const char* pack, int32_t count);
  bool pop_pack_and_settle(const char* owner, const char* pack, int32_t count);
  static constexpr float settle_limit_seconds = 30.0f;
  uint32_t settle_pass_limit = 1000000;
  // The natives' pending marks, and the answer of is_pack_pushed. A mark
  // made for a waiter (the script thread that waits to start the push or
  // pop) is the waiter's until its push or pop starts: a waiter that ends
  // first (killed mid-wait) takes its mark with it (forget_waiter), unless
  // another waiter still holds the same mark.
  void mark_push_pending(const char* pack, int32_t count, const void* waiter = nullptr);
  void mark_pop_pending(const char* pack, int32_t count, const void* waiter = nullptr);
  void forget_waiter(const void* waiter);
  bool is_pack_pushed(const char* pack, int32_t count) const;

  // ---- partition operations ----
  // A new slot of the pack's sizes in the partition (in block `tag` of it
  // when 0 or more), the pack requested into it, the count raised. A name
  // of 32 characters or more (the streamer keeps 31), an unknown pack, a
  // missing partition, a slot without memory or a request the streamer
  // refuses ask for nothing and leave the count as it was (reported);
  // false then.
  bool load_pack(const char* name, int32_t tag, uint32_t partition);
  // The loaded pack's unload, when found with that tag (any_tag: any).
  bool unload_pack(const char* name, int32_t tag, uint32_t partition);
  // From partition 10 with tag -1, else from partition 3 with the tag.
  bool unload_pushed_or_mission_pack(const char* name, int32_t tag);
  bool push_pack_to_spawn_partition(const char* name);
  // Releases the first pack of partition 3's slots that partition 10 holds
  // with tag -1, or that partition 3 holds with tag -1; false at the end.
  bool release_next_pack();

  // ---- the queues ----
  void request_load(const char* name, int32_t number);
  void request_unload(const char* name, int32_t number);
  // The streaming step's call: one queued operation, and with a positive
  // step also the ped-pack cycle.
  void update(float dt);
  void update_step();

  // The pack slot event callback's share: the count follows the slots. An
  // end it never counted (a slot another caller unloaded) leaves it at 0,
  // reported, so no wait on it finishes early later.
  void on_slot_event(uint32_t event);

  mString current_name;
  int32_t in_flight = 0;
  // 0 idle; 1 load the ped packs, 2 wait until loaded, 3 unload them, 4
  // wait until gone. Other code sets 1 or 3 to start a cycle.
  int32_t ped_cycle = 0;
  std::set<std::pair<uint32_t, int32_t>> pending_push;
  std::set<std::pair<uint32_t, int32_t>> pending_pop;
  struct pending_waiter {
    const void* waiter;
    bool push;
    std::pair<uint32_t, int32_t> mark;
  };
  std::vector<pending_waiter> pending_waiters;
  std::deque<mission_pack_record> to_unload;
  std::deque<mission_pack_record> to_load;
  std::deque<mission_pack_record> loaded;

 private:
  void advance_ped_cycle();
  void mark_pending(bool push, const char* pack, int32_t count, const void* waiter);
  void end_pending(bool push, std::pair<uint32_t, int32_t> mark);
  bool settle_mission_partition(const char* pack) const;
};

// The pedestrian packs of the ped-pack cycle, null-terminated.
extern const char* const mission_ped_packs[];

// The slot callback of every load the manager asks for: loaded and
// cancelled loads lower the in-flight count, an unload raises it while it
// runs.
bool mission_memory_manager_pack_slot_event(uint32_t event, pack_streamer* streamer, resource_pack_slot* slot,
                                            time_budget* timer);

// The streaming step's hook (installed by the world's registration).
void mission_memory_advance(float dt);

extern mission_memory_manager* g_mission_memory_manager;
