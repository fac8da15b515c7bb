#pragma once
// The combo move types (resource type 56; the hero's table is
// "common_combo_moves"): what each move the combo tracker hears of is worth.
// Two lists of move-type records, each sorted by id once loaded, and the
// table's chain, decay and time-out settings. Loaded in place; the records
// are polymorphic, one class per move kind.
//
// The image: the 56-byte table (key word, `moves` and `tricks` pointer
// vectors, `max_chain`, four flag bytes, `chain_timeout`), then the moves'
// count (prefix stream), slot array and records, then the tricks' the same
// way. Each record is its class's image (32 to 64 bytes) behind 0xA1 fill,
// its name's text right behind it. Records may come in any order and ids may
// repeat: the load sorts each list by id keeping the file's order among
// equal ids, and a lookup answers the last of them.
//
// By the tracker's rules `moves` holds combat, power and focus moves and
// `tricks` the instant and holdable tricks, but either list may hold any
// kind: whoever takes a record checks its kind before reading the kind's
// fields.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

inline constexpr uint32_t combo_move_type_file_resource_type = 56;

enum combo_move_kind : int32_t {
  combo_move_kind_instant_trick = 0,
  combo_move_kind_holdable_trick = 1,
  combo_move_kind_combat = 2,
  combo_move_kind_power = 3,
  combo_move_kind_focus = 4,
};

// The base of every move type. Abstract: its glue is written out here, as
// no object is ever of this class alone.
class combo_move_track_info : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "combo_move_track_info";
  static constexpr uint32_t mash_class_hash = mash_name_hash("combo_move_track_info");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }
  uint32_t get_size() const override {
    static_assert(mash_class_listed_size_is(mash_class_hash, 32), "sizeof differs from mash_classes.txt");
    return 32;
  }

  explicit combo_move_track_info(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  // The name's text lies behind the record; the other fields are read where
  // they lie.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Counts the loaded name as a live string; release_members gives it back.
  void post_unmash() override;
  void release_members() override;

  virtual int32_t get_move_kind() const = 0;

  // The combo's counters of this move: what ending a combo clears.
  void clear_counters() {
    use_count = 0;
    points = 0.0f;
    combo_mark = 0;
  }

  int32_t id;          // 4
  mString name;        // 8
  int32_t use_count;   // 20: entries of this move in the chain
  float points;        // 24: points of its latest use
  int32_t combo_mark;  // 28: cleared with the counters; nothing here reads it
};
static_assert(sizeof(combo_move_track_info) == 32);
static_assert(offsetof(combo_move_track_info, id) == 4);
static_assert(offsetof(combo_move_track_info, name) == 8);
static_assert(offsetof(combo_move_track_info, use_count) == 20);
static_assert(offsetof(combo_move_track_info, points) == 24);
static_assert(offsetof(combo_move_track_info, combo_mark) == 28);

class instant_trick_move_track_info : public combo_move_track_info {
  MASH_CLASS(instant_trick_move_track_info, "instant_trick_move_track_info", combo_move_track_info)

 public:
  int32_t get_move_kind() const override { return combo_move_kind_instant_trick; }

  float base_points;
  float min_points;
  float decay_factor;
};
static_assert(sizeof(instant_trick_move_track_info) == 44);
static_assert(offsetof(instant_trick_move_track_info, base_points) == 32);
static_assert(offsetof(instant_trick_move_track_info, decay_factor) == 40);

class holdable_trick_move_track_info : public combo_move_track_info {
  MASH_CLASS(holdable_trick_move_track_info, "holdable_trick_move_track_info", combo_move_track_info)

 public:
  int32_t get_move_kind() const override { return combo_move_kind_holdable_trick; }

  float min_points;
  float max_points;
  float hold_rate;  // points per second while held
  float start_points;
  float decay_factor;
  // The running hold, kept in [hold_min, hold_max].
  float hold_value;
  float hold_min;
  float hold_max;
};
static_assert(sizeof(holdable_trick_move_track_info) == 64);
static_assert(offsetof(holdable_trick_move_track_info, min_points) == 32);
static_assert(offsetof(holdable_trick_move_track_info, decay_factor) == 48);
static_assert(offsetof(holdable_trick_move_track_info, hold_value) == 52);
static_assert(offsetof(holdable_trick_move_track_info, hold_max) == 60);

class combat_move_track_info : public combo_move_track_info {
  MASH_CLASS(combat_move_track_info, "combat_move_track_info", combo_move_track_info)

 public:
  int32_t get_move_kind() const override { return combo_move_kind_combat; }

  float base_points;
  float points_per_second;
};
static_assert(sizeof(combat_move_track_info) == 40);
static_assert(offsetof(combat_move_track_info, points_per_second) == 36);

class power_move_track_info : public combo_move_track_info {
  MASH_CLASS(power_move_track_info, "power_move_track_info", combo_move_track_info)

 public:
  int32_t get_move_kind() const override { return combo_move_kind_power; }

  float meter_cost;  // of the quell meter
};
static_assert(sizeof(power_move_track_info) == 36);
static_assert(offsetof(power_move_track_info, meter_cost) == 32);

class focus_move_track_info : public combo_move_track_info {
  MASH_CLASS(focus_move_track_info, "focus_move_track_info", combo_move_track_info)

 public:
  int32_t get_move_kind() const override { return combo_move_kind_focus; }
};
static_assert(sizeof(focus_move_track_info) == 32);

// The record as the kind it claims, or null when it is another kind (or no
// record): nothing reads a kind's fields from a record too small for them.
template <class K>
K* combo_move_as(combo_move_track_info* record);

struct combo_move_type_file {
  uint32_t key;  // the resource's name hash once loaded
  mash_ptr_vector<combo_move_track_info> moves;   // 4
  mash_ptr_vector<combo_move_track_info> tricks;  // 24
  int32_t max_chain;        // 44: most entries the chain keeps (one is always kept)
  uint8_t decay_enabled;    // 48: repeats lower the points of tricks
  uint8_t decay_per_move;   // 49: the repeat count is the move's own use count
  uint8_t combat_per_second;  // 50: combat moves score per second of the amount given
  uint8_t timeout_enabled;  // 51: the combo ends after chain_timeout without a move
  float chain_timeout;      // 52

  // The moves' list, then the tricks' list, each record restored to its
  // class (a class that is not a move type refuses the load).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Key word 0, each record's own after-load step, then each list sorted by
  // ascending id (stable: equal ids keep the file's order).
  void post_unmash();
  // Each record gives back its name; the lists are emptied.
  void release_members();

  // The record of that id in `moves` / `tricks` (the last of equal ids), or
  // null. Bisection over the sorted list.
  combo_move_track_info* find_move(int32_t id) const { return find_in(moves, id); }
  combo_move_track_info* find_trick(int32_t id) const { return find_in(tricks, id); }

  static combo_move_track_info* find_in(const mash_ptr_vector<combo_move_track_info>& list, int32_t id);
};
static_assert(sizeof(combo_move_type_file) == 56);
static_assert(offsetof(combo_move_type_file, moves) == 4);
static_assert(offsetof(combo_move_type_file, tricks) == 24);
static_assert(offsetof(combo_move_type_file, max_chain) == 44);
static_assert(offsetof(combo_move_type_file, decay_enabled) == 48);
static_assert(offsetof(combo_move_type_file, timeout_enabled) == 51);
static_assert(offsetof(combo_move_type_file, chain_timeout) == 52);

template <class K>
K* combo_move_as(combo_move_track_info* record) {
  constexpr int32_t kind = [] {
    if constexpr (std::is_same_v<K, instant_trick_move_track_info>) return combo_move_kind_instant_trick;
    else if constexpr (std::is_same_v<K, holdable_trick_move_track_info>) return combo_move_kind_holdable_trick;
    else if constexpr (std::is_same_v<K, combat_move_track_info>) return combo_move_kind_combat;
    else if constexpr (std::is_same_v<K, power_move_track_info>) return combo_move_kind_power;
    else return combo_move_kind_focus;
  }();
  static_assert(std::is_base_of_v<combo_move_track_info, K>);
  // The kind alone is not enough: a class of another size could answer it.
  if (record == nullptr || record->get_move_kind() != kind || record->get_size() < sizeof(K)) return nullptr;
  return static_cast<K*>(record);
}

// The type-56 handler: loading and unloading the tables of packs. Its
// unload tells the tracker first (it forgets a table that goes).
void install_combo_move_resource_handler();
// The move classes in the class registry.
void bind_combo_move_mash_classes();
