// The behaviour of the scripted states and categories: their transition
// walks over the entry lists, the category's choice of an entry state and
// the playback rate of a state with attack regions.
#include <algorithm>
#include <cstring>

#include "anim/als/definition/als_scripted_records.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/strings/string_hash.h"
#include "resources/params/param_list.h"

namespace als {

namespace {

// Each parameter gives the time its region should take to play, not where the region lies in the
// animation; the bounds come from the state itself.
struct attack_region_names {
  uint32_t windup = compute_string_hash("attack_windup_region_duration");
  uint32_t attack = compute_string_hash("attack_region_duration");
  uint32_t followthru = compute_string_hash("attack_followthru_region_duration");
};

const attack_region_names& region_names() {
  static const attack_region_names names;
  return names;
}

// A state's walk, ordinary or targeted. Whatever a transition of kind 2 or 3
// wrote, a state that fires nothing sends the machine to its category unless
// it fails as the default.
transition_result* evaluate_state(const scripted_state& s, transition_result* out, animation_logic_system* system,
                                  state_machine* machine, walk_mode mode, uint32_t requested) {
  // The result belongs to the caller and may hold an earlier answer, so it is cleared before the
  // walk writes to it.
  out->clear();
  walk_transition_lists(s.group_refs, s.sets, s.targeted_sets, {system, machine, 0}, mode, requested, out);
  if (!out->fired) out->check_category = (s.flags & FAIL_AS_DEFAULT) != 0 ? 0 : 1;
  return out;
}

}  // namespace

// Plain scripted states report 0; base_layer_scripted_state returns its own stored hash instead.
uint32_t scripted_state::get_mocomp_class_hash() const { return 0; }

transition_result* scripted_state::evaluate_transitions(transition_result* out, animation_logic_system* system,
                                                        state_machine* machine) const {
  return evaluate_state(*this, out, system, machine, walk_mode::ordinary, 0);
}

transition_result* scripted_state::evaluate_targeted_transitions(transition_result* out, animation_logic_system* system,
                                                                 state_machine* machine, uint32_t requested) const {
  return evaluate_state(*this, out, system, machine, walk_mode::targeted, requested);
}

hashed_name* scripted_state::get_anim_name(hashed_name* out) const {
  // The bytes are copied as they are, without running any assignment of hashed_name; the cast to
  // void marks this as intended.
  std::memcpy(static_cast<void*>(out), &anim_name, sizeof(hashed_name));
  return out;
}

// A region's rate is its length in the animation divided by the duration asked for. With
// windup_end 0.6 and a windup duration of 0.3, times before 0.6 play at rate 2. A negative
// windup_end turns the regions off, and a region without a duration parameter plays at 1.
float scripted_state::get_time_scale(float time, float length) const {
  float rate = 1.0f;
  if (parameters != nullptr && windup_end >= 0.0f) {
    const attack_region_names& names = region_names();
    bool found = false;
    if (time < windup_end) {
      const float duration = parameters->get_float(names.windup, 0.0f, &found);
      if (found) rate = windup_end / duration;
    } else if (time < attack_end) {
      const float duration = parameters->get_float(names.attack, 0.0f, &found);
      // The attack region may run past the end of the animation, so it is cut at length. With
      // windup_end 0.6, attack_end 1.0, length 0.9 and duration 0.1, the rate is 0.3 / 0.1 = 3.
      if (found) rate = (std::min(attack_end, length) - windup_end) / duration;
    } else if (length > attack_end) {
      const float duration = parameters->get_float(names.followthru, 0.0f, &found);
      if (found) rate = (length - attack_end) / duration;
    }
  }
  const playback_rate_entry* entries = rate_entries();
  for (uint32_t i = 0, n = rate_entry_count(); i < n; ++i) {
    // Entries scale the region's rate rather than replace it: a region rate of 2 with an entry of
    // 0.5 gives 1. The range includes start but not end, so entries that meet do not both match,
    // and where entries overlap the earliest in the list wins.
    if (entries[i].start <= time && time < entries[i].end) {
      rate *= entries[i].rate;
      break;
    }
  }
  return rate;
}

uint32_t base_layer_scripted_state::get_mocomp_class_hash() const { return mocomp_class_hash; }

// A category leaves check_category as its walk wrote it.
transition_result* scripted_category::evaluate_transitions(transition_result* out, animation_logic_system* system,
                                                           state_machine* machine) const {
  out->clear();
  walk_transition_lists(group_refs, sets, targeted_sets, {system, machine, 0}, walk_mode::ordinary, 0, out);
  return out;
}

transition_result* scripted_category::evaluate_targeted_transitions(transition_result* out, animation_logic_system* system,
                                                                    state_machine* machine, uint32_t requested) const {
  out->clear();
  walk_transition_lists(group_refs, sets, targeted_sets, {system, machine, 0}, walk_mode::targeted, requested, out);
  return out;
}

// Blocks are tried in order, and the first one that passes its own conditions and also has a
// passing transition decides. If none does, the result stays cleared. The unnamed bool has no
// effect here.
transition_result* scripted_category::choose_entry_state(transition_result* out, animation_logic_system* system,
                                                         state_machine* machine, bool) const {
  out->clear();
  const rule_context context{system, machine, 0};
  for (const extended_entry* block : entry_blocks) {
    if (block == nullptr || !category_entry_block_passes(*block, context)) continue;
    const transition* chosen = first_passing_transition(*block, context);
    // A block that passes but offers no transition does not end the search; the next block still
    // gets its turn.
    if (chosen == nullptr) continue;
    write_transition_result(*chosen, out);
    break;
  }
  return out;
}

}  // namespace als
