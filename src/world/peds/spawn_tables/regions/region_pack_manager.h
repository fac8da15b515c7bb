#pragma once
// The region pack manager: which extra packs of spawnable content are
// resident, brought in and out one pack operation at a time through the
// pack memory service (mission_memory_manager). It serves the packs of the
// three pack lists the neighbourhood chooses (lists A and B into two
// dedicated blocks of partition 3 sized by the neighbourhood set, list C
// into the partition's common space), the optional and required packs of
// spawn items, and one shared character slot that holds either the quest
// giver's pack or the summoned ally's, never both.
//
// The region spawn manager makes it and reaches it through a process-wide
// pointer; callers do nothing while it is null. Its frame is the last step
// of the population frame and takes at most one step of the state machine,
// none while the memory service still has a request in flight.
//

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"
#include "world/peds/spawn_tables/regions/flag_collections.h"

class active_spawn_item;
struct name_triple_rule;
struct quest_giver_record;
struct spawn_item_collection;

// One pack the manager holds or will hold, and the live items using it.
struct extra_pack_record {
  // The entity type the pack provides (pack-list records and registered
  // entities); 0 for the packs spawn items ask for.
  uint32_t item_name_hash = 0;
  mString pack_name;    // empty: no pack of its own
  mString second_name;  // the flag collection of the pack's entities
  std::vector<active_spawn_item*> live_items;
  // Partition 3's block the pack loads into (0 and up), -1 the common
  // space, -2 not yet placed.
  int32_t slot = -2;
};

// Partition 3's slot layout as the memory service takes it: a count, then
// the block sizes in bytes.
struct pack_layout {
  uint32_t words[9] = {};
  uint32_t count() const { return words[0]; }
};

// A summon of the summon progression (summon_manager.h): its name is its
// pack's.
struct summon_descriptor;
using summon_pack_descriptor = summon_descriptor;

class region_pack_manager {
 public:
  enum : int32_t {
    state_idle = 0,
    state_unload = 2,
    state_load_lists = 3,
    state_required = 4,
    state_layout = 5,
    state_swap = 6,
  };

  region_pack_manager();
  ~region_pack_manager();
  region_pack_manager(const region_pack_manager&) = delete;
  region_pack_manager& operator=(const region_pack_manager&) = delete;

  // One step of the state machine (dt unused).
  void frame_advance(float dt);

  // The pack lists and slot layout chosen again for the neighbourhood.
  void update_pack_selection();
  // Every pack-list and item record retired; with characters the character
  // slot is given up too.
  void retire_all(bool characters);
  void clear_selection();
  void set_suspended(bool on);

  // ---- the character slot ----
  // Refused while the lock is set; granted at once for the giver current or
  // requested; refused while a swap is pending; else the giver becomes the
  // requested one and a swap is asked for unless a summon pack is current.
  bool request_quest_giver_pack(quest_giver_record* g);
  bool request_summon_pack(const summon_pack_descriptor* s);
  void set_quest_giver_lock(bool on);

  // ---- queries ----
  bool is_summon_pack_loaded() const;
  bool is_pack_loaded(const summon_pack_descriptor* s) const;
  bool is_item_pack_ready(const extra_pack_record* r) const;
  bool has_pending_work() const;
  bool is_settled() const;
  // Loaded in partition 10 or 3 (the memory service's answer).
  static bool is_resident(const mString& pack);

  // ---- spawn items' records ----
  extra_pack_record* request_optional(const mString& pack, int32_t slot);
  extra_pack_record* request_required(const mString& pack, int32_t slot);
  void release_record(extra_pack_record* r);
  void add_user(extra_pack_record* r, active_spawn_item* item);
  void remove_user(extra_pack_record* r, active_spawn_item* item);
  // Every occurrence of the item out of every record (to_unload's too
  // unless keep_unloading); whether it was found.
  bool remove_user(active_spawn_item* item, bool keep_unloading);
  // The entity registration of the scripts: a record without a pack that
  // only serves the flag matching.
  extra_pack_record* register_entity(const mString& name, const mString& flag_collection);
  void unregister_entity(extra_pack_record* r);
  // The pack-list records whose flag collections meet the requirements,
  // gathered into groups, and the slot the item's script pack is asked
  // for; -2 and nothing gathered while the manager is not idle.
  int32_t collect_flag_packs(const mash_string_list& requirements, std::vector<flag_pack_match>* groups) const;

  // ---- fields ----
  uint32_t table_requests = 0;
  std::vector<extra_pack_record*> waiting_optional;
  std::vector<extra_pack_record*> optional_loaded;
  std::vector<extra_pack_record*> required;
  std::vector<extra_pack_record*> table_packs;
  std::vector<extra_pack_record*> to_unload;
  pack_layout* layout = nullptr;
  pack_layout* layout_built = nullptr;  // owned
  pack_layout* layout_empty = nullptr;  // owned
  spawn_item_collection* region_pack_a_def = nullptr;
  spawn_item_collection* region_pack_b_def = nullptr;
  int32_t slot_a = -1;
  int32_t slot_b = -1;
  uint32_t size_a_kb = 0;
  uint32_t size_b_kb = 0;
  name_triple_rule* list_c = nullptr;
  quest_giver_record* giver_current = nullptr;
  quest_giver_record* giver_requested = nullptr;
  name_triple_rule* list_a = nullptr;
  name_triple_rule* list_b = nullptr;
  const summon_pack_descriptor* summon_current = nullptr;
  const summon_pack_descriptor* summon_requested = nullptr;
  int32_t state = state_idle;
  uint8_t suspended = 0;
  uint8_t load_request = 0;
  uint8_t unload_request = 0;
  uint8_t layout_request = 1;
  uint8_t required_request = 0;
  uint8_t wait_release = 0;
  uint8_t swap_request = 0;
  uint8_t giver_lock = 0;
  // Loads asked again for a pack that has not come in (a pack that never
  // becomes resident is asked for every frame; there is no time-out).
  uint32_t load_retries = 0;

 private:
  void step_idle();
  void step_unload();
  void step_load_lists();
  void step_required();
  void step_swap();
  void load_waiting_optional_pack();
  // Releases the record's live items; whether the record may go.
  bool unload_record_pack(extra_pack_record* r);
  void release_live_items(extra_pack_record* r);
  // One load of the list's first entry not resident; whether one was asked.
  bool load_list_entry(name_triple_rule* list, int32_t slot);
  // The records of the three lists whose slot is one of the given retired
  // (their live items marked as leaving); whether an item was marked.
  bool retire_slots(int32_t s0, int32_t s1, int32_t s2);
  void request_load(const mString& pack, int32_t slot);
  void request_unload(const mString& pack);
};

// The live item's pack is leaving; false for an item that stays (always
// on).
bool region_pack_mark_pack_leaving(active_spawn_item* item);
// Whether any of the selection's live items still has its pack leaving.
bool region_pack_any_pack_leaving();
// The unload pass's unlist of a live item: out of the selection's lists,
// then released (leaving its packs alone: the record goes anyway) and
// destroyed, since no list holds it any more.
void region_pack_unlist_live_item(active_spawn_item* item);

extern region_pack_manager* g_region_pack_manager;
