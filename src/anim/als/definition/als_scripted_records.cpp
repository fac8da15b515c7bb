/*
 * Reads the rules, transitions and entries of scripted states, categories and groups out of a
 * mashed image, and releases them again. One cursor, mash_info, moves through the image, so the
 * read order is part of the format. Each vector takes its count, a slot array and then its
 * records, and notes how far its data reaches. Clearing uses that extent to tell memory inside the
 * image from heap memory.
 */
#include "anim/als/definition/als_scripted_records.h"

#include <cstring>

#include "core/debug/debug.h"
#include "resources/mash/mash_memory.h"

namespace als {

namespace {

// Gives the bytes from self to the cursor, so it must be called after the reading: self at 0x1000
// and the cursor at 0x1180 give 0x180.
uint32_t extent_from(const void* self, mash_info& info, uint32_t section) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(self));
}

// A rule list that refused its data ends the walk: the cursor records the
// fault (the reader reported why), so the definition is not loaded.
bool read_rules(rule_list& list, mash_info& info, void* owner, uint32_t section) {
  if (unmash_rule_list(list, info, owner, section)) return info.ok();
  // Set only when no fault is recorded yet, so an earlier one is not overwritten.
  if (info.ok()) info.fail(mash_fault_unknown_class);
  return false;
}

bool unmash_entry(short_entry& e, mash_info& info, void* owner, uint32_t section) {
  return read_rules(e.rules, info, owner, section);
}

bool unmash_entry(long_entry& e, mash_info& info, void* owner, uint32_t section) {
  if (!read_rules(e.rules, info, owner, section)) {
    // The entry stays in its array and will be released later, so the raw image words in its
    // transitions must not be taken for a pointer and a count.
    e.transitions = {};
    return false;
  }
  return e.transitions.unmash(info, owner, section);
}

void release_entry(short_entry& e) { release_rule_list(e.rules); }

void release_entry(long_entry& e) {
  e.transitions.clear();
  release_rule_list(e.rules);
}

}  // namespace

void release_rule_list(rule_list& list) {
  if (list.rules != nullptr)
    for (uint32_t i = 0; i < list.count; ++i)
      if (list.rules[i] != nullptr) list.rules[i]->release_members();
  // Emptying the list makes a second release harmless, as when a destructor follows
  // release_members().
  list.rules = nullptr;
  list.count = 0;
}

// ---- slot arrays ----

namespace {

// The slot array of `count` pointers, then each record 4-aligned followed by
// what `read_members` reads for it. A short stream ends the array where it
// failed; a record whose members refused their data ends it after that
// record (the walk has failed either way). False on any failure.
template <class E, class F>
bool read_slots(E**& data, uint32_t& count, mash_info& info, uint32_t section, F read_members) {
  data = nullptr;
  if (count == 0) return info.ok();
  data = reinterpret_cast<E**>(info.take_array(section, 4, count, sizeof(E*)));
  if (data == nullptr) {
    count = 0;
    return false;
  }
  // Slots not reached yet stay null instead of holding bytes from the image.
  std::memset(data, 0, count * sizeof(E*));
  for (uint32_t i = 0; i < count; ++i) {
    E* e = reinterpret_cast<E*>(info.take(section, 4, sizeof(E)));
    if (e == nullptr) {
      count = i;
      return false;
    }
    data[i] = e;
    if (!read_members(*e)) {
      // Keeps the half-read record so that its members get released. If the third of five records
      // fails here, count becomes 3; if the stream ends before that record, it becomes 2.
      count = i + 1;
      return false;
    }
  }
  return info.ok();
}

// From the last record down: each releases its members, and one outside
// the owner's in-place extent is freed; then the array is freed unless in
// place. The caller resets its words.
template <class E, class F>
void clear_slots(E** data, uint32_t& count, const void* owner, uint32_t extent, F release_members) {
  if (data == nullptr) return;
  while (count > 0) {
    E* e = data[count - 1];
    if (e != nullptr) {
      release_members(*e);
      if (!mash_lies_in_place(owner, extent, e)) mash_heap_free(e);
    }
    data[count - 1] = nullptr;
    --count;
  }
  if (!mash_lies_in_place(owner, extent, data)) mash_heap_free(data);
}

bool read_transition_members(transition& t, mash_info& info, void* owner, uint32_t section) {
  // The image's pointer word is dropped first, so every early return leaves a null or a real
  // array.
  t.targets = nullptr;
  if (!read_rules(t.rules, info, owner, section)) {
    t.target_count = 0;
    return false;
  }
  if (t.target_count == 0) return true;
  t.targets =
      reinterpret_cast<transition_target*>(info.take_array(section, 4, t.target_count, sizeof(transition_target)));
  if (t.targets != nullptr) return true;
  t.target_count = 0;
  return false;
}

}  // namespace

// ---- transitions ----

bool transition_vector::unmash(mash_info& info, void* owner, uint32_t section) {
  count = info.read_prefix();
  bool ok = read_slots(data, count, info, section,
                       [&](transition& t) { return read_transition_members(t, info, owner, section); });
  // Copied after the read, which may have lowered count.
  capacity = count;
  // Set after a failed read too, since clear() needs it to recognise the records that were taken.
  in_place_extent = extent_from(this, info, section);
  return ok;
}

void transition_vector::clear() {
  clear_slots(data, count, this, in_place_extent, [](transition& t) { release_rule_list(t.rules); });
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}

// ---- entry vectors ----

template <class E>
bool entry_vector<E>::unmash(mash_info& info, void* owner, uint32_t section) {
  count = info.read_prefix();
  bool ok = read_slots(data, count, info, section, [&](E& e) { return unmash_entry(e, info, owner, section); });
  capacity = count;
  // Overrides whatever the image holds, so clear() releases the entries and not just the array.
  owns_elements = 1;
  in_place_extent = extent_from(this, info, section);
  return ok;
}

template <class E>
void entry_vector<E>::clear() {
  if (owns_elements) {
    clear_slots(data, count, this, in_place_extent, [](E& e) { release_entry(e); });
  } else if (data != nullptr && !mash_lies_in_place(this, in_place_extent, data)) {
    mash_heap_free(data);
  }
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}

// The template bodies are in this source file, so each entry type used elsewhere has to be
// instantiated here.
template struct entry_vector<short_entry>;
template struct entry_vector<long_entry>;
template struct entry_vector<extended_entry>;

// ---- scripted state ----

scripted_state::~scripted_state() {
  rate_words.release();
  targeted_sets.clear();
  sets.clear();
  group_refs.clear();
}

void scripted_state::unmash(mash_info& info, void* owner, uint32_t section) {
  state::unmash(info, owner, section);
  // The base class's unmash returns nothing, so the cursor is asked whether it succeeded before
  // more is read.
  if (!info.ok()) return;
  // The order of group references, sets, targeted sets and rate words must match the image. The
  // vectors get this state as their owner, not the owner passed in.
  if (!group_refs.unmash(info, this, section)) return;
  if (!sets.unmash(info, this, section)) return;
  if (!targeted_sets.unmash(info, this, section)) return;
  rate_words.unmash_count(info, this, section);
  rate_words.unmash(info, this, section);
}

void scripted_state::post_unmash() { state::post_unmash(); }

void scripted_state::release_members() {
  group_refs.clear();
  sets.clear();
  targeted_sets.clear();
  rate_words.release();
  // The base class goes last, after the members added here are empty.
  state::release_members();
}

// ---- scripted category ----

scripted_category::~scripted_category() {
  entry_blocks.clear();
  targeted_sets.clear();
  sets.clear();
  group_refs.clear();
}

void scripted_category::unmash(mash_info& info, void* owner, uint32_t section) {
  category::unmash(info, owner, section);
  if (!info.ok()) return;
  if (!group_refs.unmash(info, this, section)) return;
  if (!sets.unmash(info, this, section)) return;
  if (!targeted_sets.unmash(info, this, section)) return;
  // Entry blocks come last in the image, and a failure here is left recorded in the cursor.
  entry_blocks.unmash(info, this, section);
}

void scripted_category::post_unmash() { category::post_unmash(); }

void scripted_category::release_members() {
  group_refs.clear();
  sets.clear();
  targeted_sets.clear();
  entry_blocks.clear();
  category::release_members();
}

// ---- scripted transition group ----

scripted_trans_group::~scripted_trans_group() {
  targeted_sets.clear();
  sets.clear();
  links.clear();
}

void scripted_trans_group::unmash(mash_info& info, void* owner, uint32_t section) {
  // Unlike states and categories, a group reads no base class data first; its links open the
  // sequence.
  if (!links.unmash(info, this, section)) return;
  if (!sets.unmash(info, this, section)) return;
  targeted_sets.unmash(info, this, section);
}

void scripted_trans_group::release_members() {
  links.clear();
  sets.clear();
  targeted_sets.clear();
}

}  // namespace als
