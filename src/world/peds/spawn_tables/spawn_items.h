// The spawn table's items: what the city may spawn, how many at once, and
// where. Loaded as mashed objects in the spawn tables.
//
// TODO(world): the items' fix-up, their spawn and despawn steps, the
// cross-neighbourhood items' run-time state, and binding the classes to the
// class registry. The small tests the spawn manager asks of them, the
// random items' shared timer and the always-on items' update are here.
#pragma once

#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"

class static_spawn_item : public mash_virtual_base {
  MASH_CLASS_GLUE(static_spawn_item, "static_spawn_item", mash_virtual_base)

 public:
  static_spawn_item()
      : name(), spawn_data{}, requeue_on_despawn(0), pad_36_{}, categories{}, spawn_point_type(0), live_count(0),
        despawn_always_on(0), pad_69_{}, script_executable(nullptr), script_class(nullptr) {}
  explicit static_spawn_item(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  mString name;
  mash_ptr_vector<> spawn_data;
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

class scripted_spawn_item : public static_spawn_item {
  MASH_CLASS_GLUE(scripted_spawn_item, "scripted_spawn_item", static_spawn_item)

 public:
  scripted_spawn_item() : script_name(), flag_requirements{}, max_active(0) {}
  explicit scripted_spawn_item(mash_in_place_t t) : static_spawn_item(t), script_name(mString::in_place_tag{}) {}

  // Another instance may go live: always without a limit (0), else while
  // fewer than the limit are.
  virtual bool may_spawn() const { return max_active == 0 || live_count < max_active; }
  // The item's name and a process-wide counter ("%s%d"), which then grows:
  // every instance made gets a name of its own.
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

  mash_string_list spawn_point_names;
};

class extra_pack_optional_spawn_item : public spawn_pointed_scripted_spawn_item {
  MASH_CLASS_GLUE(extra_pack_optional_spawn_item, "extra_pack_optional_spawn_item",
                  spawn_pointed_scripted_spawn_item)

 public:
  extra_pack_optional_spawn_item() : extra_pack_name() {}
  explicit extra_pack_optional_spawn_item(mash_in_place_t t)
      : spawn_pointed_scripted_spawn_item(t), extra_pack_name(mString::in_place_tag{}) {}

  mString extra_pack_name;
};

class friendly_spawn_item : public extra_pack_optional_spawn_item {
  MASH_CLASS_GLUE(friendly_spawn_item, "friendly_spawn_item", extra_pack_optional_spawn_item)

 public:
  friendly_spawn_item() : uses_default_despawn_distance(0), pad_149_{} {}
  explicit friendly_spawn_item(mash_in_place_t t) : extra_pack_optional_spawn_item(t) {}

  // Friendly items have no unlimited form: a limit of 0 spawns none.
  bool may_spawn() const override { return live_count < max_active; }
  bool get_flag() const { return uses_default_despawn_distance != 0; }

  uint8_t uses_default_despawn_distance;
  uint8_t pad_149_[3];
};

class always_on_scripted_spawn_item : public extra_pack_optional_spawn_item {
  MASH_CLASS_GLUE(always_on_scripted_spawn_item, "always_on_scripted_spawn_item", extra_pack_optional_spawn_item)

 public:
  always_on_scripted_spawn_item() : min_respawn_delay(0.0f), max_respawn_delay(0.0f), respawn_delay(0.0f) {}
  explicit always_on_scripted_spawn_item(mash_in_place_t t) : extra_pack_optional_spawn_item(t) {}

  bool has_text() const { return !extra_pack_name.empty(); }
  // Always yes: whether such an item spawns is its quota's question. While
  // none of its instances lives, the respawn delay runs down to 0 (nothing
  // waits for it yet).
  bool should_spawn(float dt);

  float min_respawn_delay;
  float max_respawn_delay;
  float respawn_delay;  // run time
};

class cross_neighborhood_spawn : public extra_pack_optional_spawn_item {
  MASH_CLASS_GLUE(cross_neighborhood_spawn, "cross_neighborhood_spawn", extra_pack_optional_spawn_item)

 public:
  cross_neighborhood_spawn() : dialog_callback(0), reserved_152_{}, quest_event_name(), home_neighbourhood(),
                               reserved_208_{} {}
  explicit cross_neighborhood_spawn(mash_in_place_t t)
      : extra_pack_optional_spawn_item(t),
        quest_event_name(mString::in_place_tag{}),
        home_neighbourhood(mString::in_place_tag{}) {}

  bool has_text() const { return !home_neighbourhood.empty(); }

  uint32_t dialog_callback;  // run time
  uint32_t reserved_152_[8];
  mString quest_event_name;
  mString home_neighbourhood;
  uint32_t reserved_208_[3];
};

class meta_spawn_item : public static_spawn_item {
  MASH_CLASS_GLUE(meta_spawn_item, "meta_spawn_item", static_spawn_item)

 public:
  meta_spawn_item() : child_items{}, max_active(0) {}
  explicit meta_spawn_item(mash_in_place_t t) : static_spawn_item(t) {}

  bool may_spawn() const { return max_active == 0 || live_count < max_active; }

  mash_string_list child_items;
  uint32_t max_active;  // 0: no limit
};
