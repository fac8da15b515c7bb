// The spawn table's items: what the city may spawn, how many at once, and
// where. Loaded as mashed objects in the static spawn item collections
// (type 66, spawn_table_images.h): each class reads its members in place,
// answers the spawn table manager's type tests and quota, and spawns
// through the live-item entry point below.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_lists.h"

class meta_spawn_item;
struct spawn_item_registry;
// A live instance of a spawn item (active_spawn_item.h).
class active_spawn_item;

class static_spawn_item : public mash_virtual_base {
  MASH_CLASS_GLUE(static_spawn_item, "static_spawn_item", mash_virtual_base)

 public:
  static_spawn_item()
      : name(), spawn_data{}, requeue_on_despawn(0), pad_36_{}, categories{}, spawn_point_type(0), live_count(0),
        despawn_always_on(0), pad_69_{}, script_executable(nullptr), script_class(nullptr) {}
  explicit static_spawn_item(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  // The name, the spawn data records, the categories, then the markers of
  // an embedded script executable and script object.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Strings counted, the records' own after-load steps, and the run-time
  // fields cleared: no live instance, no script caches.
  void post_unmash() override;
  void release_members() override;

  // The spawn table manager's type tests and quota.
  virtual bool is_scripted() const { return false; }
  virtual bool is_random() const { return false; }
  virtual bool is_always_on() const { return false; }
  // Another instance may go live.
  virtual bool may_spawn() const { return true; }
  virtual bool is_spawn_blocked() const { return false; }
  virtual bool uses_extra_pack() const { return false; }
  virtual bool is_cross_neighborhood() const { return false; }
  virtual bool is_friendly() const { return false; }
  virtual bool uses_default_despawn_distance() const { return true; }
  // Whether the item wants to spawn now.
  virtual bool update(float dt) { return false; }
  virtual bool is_meta() const { return false; }
  // A position for a live instance when none is given, reserved with the
  // spawn table manager: by default a free point of the item's spawn point
  // type about the hero (spawn_position_search.h).
  virtual bool find_spawn_position(reserved_spawn_position** out);

  // A live instance at the position (or at one the item finds), or null. A
  // static item spawns nothing.
  virtual active_spawn_item* spawn(reserved_spawn_position* at) { return nullptr; }
  // A live instance that stood at `held` (null: none) has gone: one fewer
  // lives, and its position is no longer in use: the spawn table manager's
  // release_position gives it back.
  virtual void on_active_item_ended(reserved_spawn_position* held);

  mString name;
  mash_ptr_vector<spawn_data_base> spawn_data;
  uint8_t requeue_on_despawn;
  uint8_t pad_36_[3];
  mash_string_list categories;
  uint32_t spawn_point_type;
  uint32_t live_count;
  uint8_t despawn_always_on;
  uint8_t pad_69_[3];
  void* script_executable;
  void* script_class;
};

// The live-item entry point: makes the live instance of `item` at `at`
// (null: the item's own position search) and starts it; for a child of a
// meta item, `meta` is that item. The live instance, bound to its position
// and its pack records, or null (everything made on the way given back).
active_spawn_item* spawn_item_start_live(static_spawn_item& item, meta_spawn_item* meta, reserved_spawn_position* at);

class scripted_spawn_item : public static_spawn_item {
  MASH_CLASS_GLUE(scripted_spawn_item, "scripted_spawn_item", static_spawn_item)

 public:
  scripted_spawn_item() : script_name(), flag_requirements{}, max_active(0) {}
  explicit scripted_spawn_item(mash_in_place_t t) : static_spawn_item(t), script_name(mString::in_place_tag{}) {}

  // The static part, the script name, the flag requirements.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool is_scripted() const override { return true; }
  // Another instance may go live: always without a limit (0), else while
  // fewer than the limit are.
  bool may_spawn() const override { return max_active == 0 || live_count < max_active; }
  active_spawn_item* spawn(reserved_spawn_position* at) override;
  // A live instance has started at `at`: the position is in use and one
  // more instance lives.
  void on_spawned(reserved_spawn_position* at);
  // The script's name and a process-wide counter ("%s%d"), which then
  // grows: every instance made gets a name of its own, and the name says
  // which script it runs.
  mString next_instance_name() const;

  mString script_name;
  mash_string_list flag_requirements;
  uint32_t max_active;  // 0: no limit
};

class random_scripted_spawn_item : public scripted_spawn_item {
  MASH_CLASS_GLUE(random_scripted_spawn_item, "random_scripted_spawn_item", scripted_spawn_item)

 public:
  random_scripted_spawn_item() : chance(0.0f), interval(0.0f) {}
  explicit random_scripted_spawn_item(mash_in_place_t t) : scripted_spawn_item(t) {}

  bool is_random() const override { return true; }
  bool is_spawn_blocked() const override { return has_spawns(); }
  bool update(float dt) override { return should_spawn(dt); }
  // Never a second instance while one lives.
  active_spawn_item* spawn(reserved_spawn_position* at) override;

  bool has_spawns() const { return live_count > 0; }
  // The timer all random items share grows by dt; below this item's
  // interval the answer is no; at it the timer starts again and the item
  // spawns with its chance.
  bool should_spawn(float dt);
  static void reset_shared_timer();

  float chance;    // 0 to 1
  float interval;  // seconds
};

class spawn_pointed_scripted_spawn_item : public scripted_spawn_item {
  MASH_CLASS_GLUE(spawn_pointed_scripted_spawn_item, "spawn_pointed_scripted_spawn_item", scripted_spawn_item)

 public:
  spawn_pointed_scripted_spawn_item() : spawn_point_names{} {}
  explicit spawn_pointed_scripted_spawn_item(mash_in_place_t t) : scripted_spawn_item(t) {}

  // The scripted part, then the spawn point list names.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  // A point of one of its spawn point lists, picked at random, by the
  // list rules of the item's kind; without list names the default search.
  bool find_spawn_position(reserved_spawn_position** out) override;

  mash_string_list spawn_point_names;
};

class extra_pack_optional_spawn_item : public spawn_pointed_scripted_spawn_item {
  MASH_CLASS_GLUE(extra_pack_optional_spawn_item, "extra_pack_optional_spawn_item",
                  spawn_pointed_scripted_spawn_item)

 public:
  extra_pack_optional_spawn_item() : extra_pack_name() {}
  explicit extra_pack_optional_spawn_item(mash_in_place_t t)
      : spawn_pointed_scripted_spawn_item(t), extra_pack_name(mString::in_place_tag{}) {}

  // The spawn-pointed part, then the extra pack's name.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool uses_extra_pack() const override { return true; }

  mString extra_pack_name;
};

class friendly_spawn_item : public extra_pack_optional_spawn_item {
  MASH_CLASS_GLUE(friendly_spawn_item, "friendly_spawn_item", extra_pack_optional_spawn_item)

 public:
  friendly_spawn_item() : uses_default_despawn_distance_flag(0), pad_149_{} {}
  explicit friendly_spawn_item(mash_in_place_t t) : extra_pack_optional_spawn_item(t) {}

  bool is_friendly() const override { return true; }
  // Friendly items have no unlimited form: a limit of 0 spawns none.
  bool may_spawn() const override { return live_count < max_active; }
  bool uses_default_despawn_distance() const override { return get_flag(); }
  bool get_flag() const { return uses_default_despawn_distance_flag != 0; }

  uint8_t uses_default_despawn_distance_flag;
  uint8_t pad_149_[3];
};

class always_on_scripted_spawn_item : public extra_pack_optional_spawn_item {
  MASH_CLASS_GLUE(always_on_scripted_spawn_item, "always_on_scripted_spawn_item", extra_pack_optional_spawn_item)

 public:
  always_on_scripted_spawn_item() : min_respawn_delay(0.0f), max_respawn_delay(0.0f), respawn_delay(0.0f) {}
  explicit always_on_scripted_spawn_item(mash_in_place_t t) : extra_pack_optional_spawn_item(t) {}

  void post_unmash() override;

  bool is_always_on() const override { return true; }
  // As the friendly items: a limit of 0 spawns none.
  bool may_spawn() const override { return live_count < max_active; }
  bool uses_extra_pack() const override { return has_text(); }
  bool update(float dt) override { return should_spawn(dt); }
  // Draws the next respawn delay between the two bounds. Nothing reads it:
  // the quota alone decides when the item comes back.
  void on_active_item_ended(reserved_spawn_position* held) override;

  bool has_text() const { return !extra_pack_name.empty(); }
  // Always yes: whether such an item spawns is its quota's question. While
  // none of its instances lives, the respawn delay runs down to 0 (nothing
  // waits for it yet).
  bool should_spawn(float dt);

  float min_respawn_delay;
  float max_respawn_delay;
  float respawn_delay;  // run time
};

// The cross-neighbourhood items' run-time state (cross/cross_spawn_state.h).
struct cross_spawn_state;

// An encounter waiting somewhere in the city: its spawn points come in
// stages, shown as zoom-map points while their time runs down (or as radar
// fog markers when the stages have no time), and it goes live at the nearest
// point when the hero arrives. Its run time is in cross/cross_neighborhood_spawn.cpp.
class cross_neighborhood_spawn : public extra_pack_optional_spawn_item {
  MASH_CLASS_GLUE(cross_neighborhood_spawn, "cross_neighborhood_spawn", extra_pack_optional_spawn_item)

 public:
  cross_neighborhood_spawn()
      : dialog_callback(0), stage_time(0.0f), first_warning(0.0f), second_warning(0.0f), stages{},
        quest_event_name(), home_neighbourhood(), radius(0.0f), ask_first(0), dialog_due(0), pad_214_{},
        state(nullptr) {}
  explicit cross_neighborhood_spawn(mash_in_place_t t)
      : extra_pack_optional_spawn_item(t),
        quest_event_name(mString::in_place_tag{}),
        home_neighbourhood(mString::in_place_tag{}) {}

  // The extra-pack part, the stages, the quest event name, the home
  // neighbourhood.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // A new, empty state; the dialog due, no callback.
  void post_unmash() override;
  // The state goes: its points given back, its markers removed, an open
  // dialog's callback taken away.
  void release_members() override;

  bool is_scripted() const override { return !script_name.empty(); }
  bool is_always_on() const override { return true; }
  // One instance at most, and only with a script.
  bool may_spawn() const override;
  bool is_cross_neighborhood() const override { return true; }
  // Whether the hero is here; shows or hides the markers, counts the
  // stage down, sends the quest event or opens the dialog.
  bool update(float dt) override;
  // The live instance at the state's point nearest the hero within the
  // radius (else at one the item finds), kept in the state; `at` is not
  // used: the item chooses its own point.
  active_spawn_item* spawn(reserved_spawn_position* at) override;

  bool has_text() const { return !home_neighbourhood.empty(); }
  // Every radar fog marker and zoom-map point removed.
  void remove_markers();
  // The live instance forgotten (its markers come back on the next update).
  void forget_live_item();
  // The state, made when the item has none yet (an item built at run time).
  cross_spawn_state& run_state();

  uint32_t dialog_callback;  // run time
  float stage_time;
  float first_warning;
  float second_warning;
  mash_string_list_list stages;  // spawn point list names per stage
  mString quest_event_name;
  mString home_neighbourhood;
  float radius;
  uint8_t ask_first;
  uint8_t dialog_due;  // run time
  uint8_t pad_214_[2];
  cross_spawn_state* state;  // run time
};

class meta_spawn_item : public static_spawn_item {
  MASH_CLASS_GLUE(meta_spawn_item, "meta_spawn_item", static_spawn_item)

 public:
  meta_spawn_item() : child_items{}, max_active(0) {}
  explicit meta_spawn_item(mash_in_place_t t) : static_spawn_item(t) {}

  // The static part, then the children's names.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  bool is_scripted() const override { return true; }
  bool is_meta() const override { return true; }
  bool may_spawn() const override { return max_active == 0 || live_count < max_active; }
  // A child picked from the spawn table selection's items, started through
  // the entry point with this item as its meta item.
  active_spawn_item* spawn(reserved_spawn_position* at) override;

  // A child by a random index (index 0 for a single name, no draw), looked
  // up by name; a name the registry lacks, or a meta item, is an attempt
  // lost. After as many attempts as there are names: null, so data whose
  // children are all meta items, or all missing, fails the spawn instead of
  // looping.
  static_spawn_item* pick_child(const spawn_item_registry& items) const;
  // A child's live instance has started at `at`: one more lives of the
  // child and of this item. The position's in-use byte is left as it was:
  // only a scripted item's own spawn sets it.
  void on_child_spawned(static_spawn_item& child, reserved_spawn_position* at);

  mash_string_list child_items;
  uint32_t max_active;  // 0: no limit
};

// The loaded spawn items by name (exact, case-sensitive); owns nothing.
// The spawn table selection fills it from the loaded static spawn item
// collections.
struct spawn_item_registry {
  std::map<std::string, static_spawn_item*, std::less<>> by_name;

  // A later item of a name replaces an earlier one.
  void add(static_spawn_item* item) {
    if (item != nullptr)
      by_name.insert_or_assign(std::string(item->name.c_str(), static_cast<size_t>(item->name.length())), item);
  }
  static_spawn_item* find(const char* name) const {
    if (name == nullptr) return nullptr;
    auto it = by_name.find(std::string_view(name));
    return it != by_name.end() ? it->second : nullptr;
  }
  void clear() { by_name.clear(); }
};

// Binds the nine item classes to the class registry (before it is filled).
void bind_spawn_item_mash_classes();
