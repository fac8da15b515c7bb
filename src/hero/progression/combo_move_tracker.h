#pragma once
// The combo move tracker: while the hero fights and performs tricks, every
// move that counts towards a combo is noted here. It keeps the chain of
// recent moves, scores each from the loaded move types (a bonus scale from
// the caller, a penalty for repeats, special rules for held tricks), lets
// power moves spend and focus moves require the quell meter, shows each
// move and the finished chain on the HUD, and when the chain times out pays
// a quarter of the combo's points into the quell meter.
//
// One tracker exists while a world runs (hero/player_interface/
// combo_move_tracker_hooks.h makes it, loads "common_combo_moves" and lets
// the hero states report through three hooks); the hero's player-interface
// frame advances it.
//
// One thing, one name (the player interface's hooks and the states that
// call them name the same operations otherwise):
//   report_combo_move_a, the combat state's report_move = note_move
//   report_combo_move_b, combo_moves_note_move,
//     the "award" of a move once per frame            = note_instant_trick
//   report_combo_move_c, combo_moves_note_continuous_move,
//     the third report                                = note_holdable_trick
//   load by name hash (load_move_table)               = load_move_types
//   the hero test (player_interface::is_hero)         = is_quellan() == 1
//   the reflexes test (is_reflexes_on)                = is_focus_bit()
//
// Threads: the tracker changes on the main thread only. A note made on a
// job worker (the hero's AI job) is queued and applied at the start of the
// tracker's next frame_advance, so the job keeps its timing; every other
// operation asserts it runs on the main thread.

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class player_interface;
class combo_move_track_info;
class combat_move_track_info;
class power_move_track_info;
class focus_move_track_info;
struct combo_move_type_file;

// One entry of the chain, newest at the head.
struct combo_chain_node {
  combo_chain_node* newer;
  combo_chain_node* older;
  combo_move_track_info* record;
};

class combo_move_tracker {
 public:
  enum flag_bits : uint32_t {
    flag_move_noted = 0x1,            // a combat, power or focus move this frame
    flag_instant_trick_noted = 0x2,   // an instant trick this frame
    flag_holdable_trick_noted = 0x4,  // a holdable trick this frame
    flag_hold_running = 0x8,          // a held trick is running
  };

  // No flags, an empty chain, counters and points 0, no move types.
  combo_move_tracker();
  // Ends the combo, then releases its members.
  ~combo_move_tracker();
  combo_move_tracker(const combo_move_tracker&) = delete;
  combo_move_tracker& operator=(const combo_move_tracker&) = delete;

  // Forgets the table held and, for a name other than the empty one, takes
  // the type-56 resource of that name from the current resource context
  // (null when absent). The loaded table stays the resource handler's: the
  // tracker never releases it. The combo goes on.
  void load_move_types(uint32_t name_hash);
  // The table forgotten, the chain freed, notes queued for this tracker
  // dropped. The combo's counters stay.
  void release_members();
  // A table whose pack unloads: forgotten, and the chain entries, which lie
  // in it, dropped.
  void forget_table(const combo_move_type_file* table);

  // The hero, whose player interface is asked for the hero and reflexes
  // tests. Kept by handle: a hero that goes leaves a tracker that notes
  // nothing.
  void set_owner(entity_base* hero);
  entity_base* get_owner() const;

  // Once per frame of the hero's player interface: the notes queued off the
  // main thread, then the held trick's step, the HUD and the time-out.
  void frame_advance(float dt);

  // The three notes the hero states make; safe from a job worker.
  void note_move(int32_t id, float amount);
  void note_instant_trick(int32_t id, float bonus_scale);
  void note_holdable_trick(int32_t id, float bonus_scale);

  // What note_move hands each kind to.
  void note_combat_move(combat_move_track_info* record, float amount);
  void note_power_move(power_move_track_info* record);
  void note_focus_move(focus_move_track_info* record);

  // Adds a move at the head of the chain; returns the record.
  combo_move_track_info* push_move(combo_move_track_info* record);
  // Grows the points of the held trick at the head of the chain.
  void add_hold_points(float dt);
  // Ends the combo: the chain emptied, every record's counters cleared, the
  // HUD told, a quarter of the points into the quell meter.
  void end_combo();

  combo_move_track_info* chain_head() const { return head != nullptr ? head->record : nullptr; }
  combo_move_track_info* chain_tail() const { return tail != nullptr ? tail->record : nullptr; }

  uint32_t flags;
  entity_handle owner;
  combo_chain_node* head;  // the chain: newest first
  combo_chain_node* tail;
  uint32_t chain_length;       // entries in the chain
  uint32_t chain_count;        // moves noted in this combo
  combo_move_type_file* move_types;
  float idle_time;             // seconds since the last move
  uint32_t consecutive_count;  // identical moves at the head of the chain
  float combo_points;

 private:
  player_interface* hero_interface() const;
  bool is_hero() const;
  bool is_reflexes_on() const;
  void free_chain();
  void pop_tail();
  void apply_queued_notes();
};
static_assert(sizeof(combo_move_tracker) == 40);

// What the trackers' combat moves scored over the run, for the headless
// run's summary: the moves noted and the points they added to the combos.
struct combo_combat_points_tally {
  uint32_t moves;
  float points;
};
const combo_combat_points_tally& combo_combat_points_tally_get();
