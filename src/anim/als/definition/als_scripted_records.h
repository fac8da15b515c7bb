// The scripted records of an animation logic definition: the states,
// categories and transition groups whose transitions are lists of
// rule-guarded entries. They load in place like the other definition records;
// this header gives their layout and their record operations. Their
// behaviour (the walk over the entries, the playback rate, the script
// binding) lives in als_scripted_behaviour.cpp and als_transitions.cpp.
//
// What each entry kind holds (one layout, read the same way everywhere):
//
//   short entry (16)     rules, word, priority
//     - a group reference of a state or category, or a sub-group link of a
//       group: word = index into the machine definition's `groups`,
//       priority = the order number.
//   long entry (32)      rules, transitions, word, priority
//     - an ordinary transition set: rules = the set's own rules,
//       transitions = its transitions in order, priority = the order number;
//       word is unused (0).
//   extended entry (36)  rules, transitions, word, priority, extra
//     - a targeted transition set: word = the name hash of the state or
//       category it leads to, priority = the order number; extra unused (0).
//     - a category entry block (the category's second extended list): word =
//       the coming-from name (0: any), extra = nonzero when that name is a
//       category name (else a state name); priority is unused (blocks are
//       tried in list order).
//
//   transition (16, the "rule group" of the long and extended entries):
//     rules, targets (name hash, weight) and their count, kind 0-4.
//
// The scripted state keeps its playback-rate table in its raw word vector:
// three words per entry, read as floats {rate, start time, end time}; words
// after the last whole entry are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim/als/definition/als_definition.h"
#include "anim/als/rules/als_rules.h"
#include "anim/als/definition/als_transitions.h"
#include "core/strings/hashed_name.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_vector.h"

namespace als {

// One alternative target of a transition.
struct transition_target {
  uint32_t name;  // string_hash of the target state or category
  float weight;   // weights above 0 take part in the random choice
};
static_assert(sizeof(transition_target) == 8);

// A transition: all rules must pass; kind 0 state, 1 category, 2 consult
// the category, 3 stop, 4 leave the layer (see als_transitions.h).
struct transition {
  rule_list rules;
  transition_target* targets;
  uint16_t target_count;
  uint16_t kind;
};
static_assert(sizeof(transition) == 16);
static_assert(offsetof(transition, targets) == 8);
static_assert(offsetof(transition, target_count) == 12);

// Releases what a loaded rule list acquired since loading (its rules lie in
// place) and leaves it empty.
void release_rule_list(rule_list& list);

// The transitions of a long or extended entry: a mashed vector of pointers
// (count, pointer array, then each transition 4-aligned with its rules and
// its 4-aligned targets).
struct transition_vector {
  uint32_t in_place_extent;
  uint32_t count;
  transition** data;
  uint32_t capacity;

  // False when a rule list refused its data (the cursor then holds a fault).
  bool unmash(mash_info& info, void* owner, uint32_t section);
  // Empties the vector: in-place transitions release their rules; any other
  // is freed. The pointer array is freed unless in place.
  void clear();

  uint32_t size() const { return count; }
  transition* operator[](uint32_t i) const { return data[i]; }
  transition** begin() const { return data; }
  transition** end() const { return data + count; }
};
static_assert(sizeof(transition_vector) == 16);

struct short_entry {
  rule_list rules;
  uint32_t word;     // group index (reference / link)
  int32_t priority;  // order number

  uint32_t group_index() const { return word; }
  int32_t order() const { return priority; }
};
static_assert(sizeof(short_entry) == 16);

struct long_entry {
  rule_list rules;
  transition_vector transitions;
  uint32_t word;     // targeted set: target name; entry block: coming-from name
  int32_t priority;  // order number

  int32_t order() const { return priority; }
};
static_assert(sizeof(long_entry) == 32);
static_assert(offsetof(long_entry, transitions) == 8);
static_assert(offsetof(long_entry, word) == 24);

struct extended_entry : long_entry {
  uint32_t extra;  // entry block: nonzero when `word` names a category

  uint32_t target_name() const { return word; }
  uint32_t coming_from() const { return word; }
  bool coming_from_is_category() const { return extra != 0; }
};
static_assert(sizeof(extended_entry) == 36);
static_assert(offsetof(extended_entry, extra) == 32);

// A pointer vector of entry records (the layout of mash_ptr_vector). Loaded:
// the count from the prefix stream, the 4-aligned pointer array, then each
// record 4-aligned with its rule list and, for long and extended entries,
// its transitions.
template <class E>
struct entry_vector {
  uint32_t in_place_extent;
  uint32_t count;
  E** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  // False when a rule list refused its data (the cursor then holds a fault).
  bool unmash(mash_info& info, void* owner, uint32_t section);
  // With owns_elements, from the last element down: an element inside the
  // vector's in-place extent releases its members, any other is released
  // and freed. Then the pointer array is freed unless in place, and the
  // vector is left empty.
  void clear();

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  E* operator[](uint32_t i) const { return data[i]; }
  E** begin() const { return data; }
  E** end() const { return data + count; }
};
static_assert(sizeof(entry_vector<short_entry>) == 20);
static_assert(offsetof(entry_vector<short_entry>, owns_elements) == 16);

// The animation name as stored: the layout of hashed_name, without its
// constructor (loaded members are left as they lie).
struct stored_hashed_name {
  uint32_t hash;
  char text[28];
};
static_assert(sizeof(stored_hashed_name) == sizeof(hashed_name));

// A playback-rate table entry (three raw words of the scripted state).
struct playback_rate_entry {
  float rate;
  float start;
  float end;
};
static_assert(sizeof(playback_rate_entry) == 12);

class scripted_state : public state {
  MASH_CLASS(scripted_state, "als::scripted_state", state)

 public:
  ~scripted_state() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Behaviour (als_scripted_behaviour.cpp).
  uint32_t get_mocomp_class_hash() const override;
  transition_result* evaluate_transitions(transition_result* out, animation_logic_system* system,
                                          state_machine* machine) const override;
  transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system* system,
                                                   state_machine* machine, uint32_t requested) const override;
  hashed_name* get_anim_name(hashed_name* out) const override;
  float get_time_scale(float time, float length) const override;

  // The playback-rate table over the raw words.
  uint32_t rate_entry_count() const { return rate_words.count / 3; }
  const playback_rate_entry* rate_entries() const {
    return reinterpret_cast<const playback_rate_entry*>(rate_words.data);
  }

  entry_vector<short_entry> group_refs;         // 128
  entry_vector<long_entry> sets;                // 148
  entry_vector<extended_entry> targeted_sets;   // 168
  mash_vector<uint32_t> rate_words;             // 188
  stored_hashed_name anim_name;                 // 204
  float windup_end;   // seconds; negative: no attack regions
  float attack_end;   // seconds
  uint32_t word_244;  // stored, not read
};
static_assert(offsetof(scripted_state, group_refs) == 128);
static_assert(offsetof(scripted_state, targeted_sets) == 168);
static_assert(offsetof(scripted_state, rate_words) == 188);
static_assert(offsetof(scripted_state, anim_name) == 204);
static_assert(offsetof(scripted_state, windup_end) == 236);
static_assert(offsetof(scripted_state, attack_end) == 240);
static_assert(sizeof(scripted_state) == 248);

class base_layer_scripted_state : public scripted_state {
  MASH_CLASS(base_layer_scripted_state, "als::base_layer_scripted_state", scripted_state)

 public:
  uint32_t get_mocomp_class_hash() const override;

  uint32_t mocomp_class_hash;  // string_hash of the motion compensator's class name
  uint32_t word_252;           // stored, not read
};
static_assert(offsetof(base_layer_scripted_state, mocomp_class_hash) == 248);
static_assert(sizeof(base_layer_scripted_state) == 256);

class scripted_category : public category {
  MASH_CLASS(scripted_category, "als::scripted_category", category)

 public:
  ~scripted_category() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Behaviour (als_scripted_behaviour.cpp).
  transition_result* evaluate_transitions(transition_result* out, animation_logic_system* system,
                                          state_machine* machine) const override;
  transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system* system,
                                                   state_machine* machine, uint32_t requested) const override;
  transition_result* choose_entry_state(transition_result* out, animation_logic_system* system,
                                        state_machine* machine, bool transition) const override;

  entry_vector<short_entry> group_refs;         // 12
  entry_vector<long_entry> sets;                // 32
  entry_vector<extended_entry> targeted_sets;   // 52
  entry_vector<extended_entry> entry_blocks;    // 72
};
static_assert(offsetof(scripted_category, group_refs) == 12);
static_assert(offsetof(scripted_category, entry_blocks) == 72);
static_assert(sizeof(scripted_category) == 92);

class scripted_trans_group : public transition_group_base {
  MASH_CLASS(scripted_trans_group, "als::scripted_trans_group", transition_group_base)

 public:
  ~scripted_trans_group() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  entry_vector<short_entry> links;              // 4: sub-group links
  entry_vector<long_entry> sets;                // 24
  entry_vector<extended_entry> targeted_sets;   // 44
  uint32_t word_64;  // stored, not read
};
static_assert(offsetof(scripted_trans_group, links) == 4);
static_assert(offsetof(scripted_trans_group, targeted_sets) == 44);
static_assert(sizeof(scripted_trans_group) == 68);

}  // namespace als
