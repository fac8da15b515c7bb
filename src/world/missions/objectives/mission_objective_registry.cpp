/*
 * Stores objective records in one list per owner and moves them between open, complete and
 * complete_mission_over. The setters look a record up by owner and id, then compare or overwrite
 * its values; the mission events set the current owner and promote its completed records. The
 * owner used for script calls is remembered separately in g_remembered_owner, so it outlasts the
 * end of a mission while current_owner_ does not.
 */
#include "world/missions/objectives/mission_objective_registry.h"

#include <new>

#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "resources/classes/mash_name_hash.h"
#include "world/missions/objectives/mission_objective_text.h"
#include "world/missions/mission_state.h"

namespace {

constexpr uint32_t mission_launched = mash_name_hash("MISSION_LAUNCHED");
constexpr uint32_t mission_terminated = mash_name_hash("MISSION_TERMINATED");
// The unsigned form of -1; register_objective refuses it as an id.
constexpr uint32_t no_id = 0xFFFFFFFFu;

// Null before the first instance() and after destroy(); on_event ignores events while it is null.
mission_objective_registry* g_registry = nullptr;
// 0 means that no owner is remembered, which fits register_objective refusing owner 0.
uint32_t g_remembered_owner = 0;

void on_event(event* e, uint32_t, uint32_t) {
  if (e != nullptr && g_registry != nullptr) g_registry->on_mission_event(e->name);
}

// Exact equality after widening both, as the comparison is made.
bool reaches(float actual, float target) { return static_cast<double>(actual) == static_cast<double>(target); }

}  // namespace

// The state starts open even when target_ equals actual_; only the setters complete a record. The
// text is made in the body because text is declared before text_id and so is initialised first:
// formatting it in the list would read an unset text_id.
mission_objective_record::mission_objective_record(uint32_t id_, int32_t text_id_, float target_, float actual_,
                                                   uint8_t reserved_)
    : state(open),
      target(target_),
      actual(actual_),
      reserved(reserved_),
      initial(actual_),
      id(id_),
      text(),
      text_id(text_id_) {
  format_text();
}

// The text contains the target, so code that writes target directly must call this afterwards, as
// set_target does.
const mString& mission_objective_record::format_text() {
  text = objective_text_of_id(text_id, target, "N/A");
  return text;
}

// Keeps both callback handles, as the destructor needs them to detach; a handle of 0 is taken as
// nothing attached.
mission_objective_registry::mission_objective_registry() {
  launched_callback_ = add_global_event_callback(mission_launched, on_event, 0, false);
  terminated_callback_ = add_global_event_callback(mission_terminated, on_event, 0, false);
}

mission_objective_registry::~mission_objective_registry() {
  if (launched_callback_ != 0) remove_event_callbacks(launched_callback_, mission_launched, 0);
  if (terminated_callback_ != 0) remove_event_callbacks(terminated_callback_, mission_terminated, 0);
  // Cleared only when it points to this object, so on_event can't reach a deleted registry.
  if (g_registry == this) g_registry = nullptr;
}

// Returns null when the allocation fails; the next call then tries again.
mission_objective_registry* mission_objective_registry::instance() {
  if (g_registry == nullptr) g_registry = new (std::nothrow) mission_objective_registry();
  return g_registry;
}

// Pointers obtained from instance(), and records found through it, are invalid after this.
void mission_objective_registry::destroy() {
  delete g_registry;
  g_registry = nullptr;
}

// A linear search. The groups sit in a std::list, so the pointer stays valid while other owners
// are added or removed.
mission_objective_owner* mission_objective_registry::find_group(uint32_t owner) {
  for (mission_objective_owner& g : groups_)
    if (g.owner == owner) return &g;
  return nullptr;
}

mission_objective_record* mission_objective_registry::find_in_group(mission_objective_owner* group, uint32_t id) {
  // Accepting null lets find() pass on the result of find_group unchecked.
  if (group == nullptr) return nullptr;
  for (mission_objective_record& r : group->records)
    if (r.id == id) return &r;
  return nullptr;
}

mission_objective_record* mission_objective_registry::find(uint32_t owner, uint32_t id) {
  return find_in_group(find_group(owner), id);
}

bool mission_objective_registry::register_objective(uint32_t owner, uint32_t id, int32_t text_id) {
  if (owner == 0 || id == no_id || text_id == -1) return false;
  mission_objective_owner* group = find_group(owner);
  if (group != nullptr && find_in_group(group, id) != nullptr) return false;
  if (group == nullptr) {
    // Reached only after every refusal, so a refused call never leaves an empty group behind.
    groups_.push_back(mission_objective_owner{owner, {}});
    group = &groups_.back();
  }
  // Stops at the first record whose id is not smaller, which keeps the list ascending: with 2, 7,
  // 9 present, 4 goes in before 7.
  auto at = group->records.begin();
  while (at != group->records.end() && at->id < id) ++at;
  group->records.insert(at, mission_objective_record(id, text_id, 1.0f, 0.0f, 0));
  return true;
}

// The owner's group stays in the list even when its last record goes; remove_owner drops the group
// itself.
bool mission_objective_registry::unregister_objective(uint32_t owner, uint32_t id) {
  mission_objective_owner* group = find_group(owner);
  if (group == nullptr) return false;
  for (auto it = group->records.begin(); it != group->records.end(); ++it)
    if (it->id == id) {
      // The erase invalidates the iterator, so the loop must end here.
      group->records.erase(it);
      return true;
    }
  return false;
}

bool mission_objective_registry::is_registered(uint32_t owner, uint32_t id) { return find(owner, id) != nullptr; }

bool mission_objective_registry::is_complete(uint32_t owner, uint32_t id) {
  const mission_objective_record* r = find(owner, id);
  // Both completed states count, so the answer stays true after the mission ends.
  return r != nullptr && r->state != mission_objective_record::open;
}

// A missing record and an actual of 0 both give 0; is_registered tells them apart.
float mission_objective_registry::get_actual(uint32_t owner, uint32_t id) {
  const mission_objective_record* r = find(owner, id);
  return r != nullptr ? r->actual : 0.0f;
}

// With a target of 4, an actual of 4.5 leaves the record open and 4 completes it. A completed
// record stays completed whatever actual is set later.
bool mission_objective_registry::set_actual(uint32_t owner, uint32_t id, float value) {
  mission_objective_record* r = find(owner, id);
  if (r == nullptr) return false;
  r->actual = value;
  if (r->state == mission_objective_record::open && reaches(r->actual, r->target))
    r->state = mission_objective_record::complete;
  return true;
}

bool mission_objective_registry::set_target(uint32_t owner, uint32_t id, float value) {
  mission_objective_record* r = find(owner, id);
  if (r == nullptr) return false;
  r->target = value;
  if (r->state == mission_objective_record::open && reaches(r->actual, r->target))
    r->state = mission_objective_record::complete;
  // Must follow the new target, which the text shows. set_actual needs no such step because the
  // text never shows actual.
  r->format_text();
  return true;
}

bool mission_objective_registry::set_complete(uint32_t owner, uint32_t id, bool on) {
  mission_objective_record* r = find(owner, id);
  if (r == nullptr) return false;
  if (on) {
    // A record already completed is left alone: its actual is kept, and complete_mission_over does
    // not fall back to complete.
    if (r->state == mission_objective_record::open) {
      r->state = mission_objective_record::complete;
      r->actual = r->target;
    }
  } else if (r->state != mission_objective_record::open) {
    // Reopens from either completed state, so a record of a finished mission can become open
    // again.
    r->state = mission_objective_record::open;
    r->actual = r->initial;
  }
  return true;
}

void mission_objective_registry::promote_group(mission_objective_owner* group) {
  if (group == nullptr) return;
  for (mission_objective_record& r : group->records)
    if (r.state == mission_objective_record::complete) r.state = mission_objective_record::complete_mission_over;
}

void mission_objective_registry::on_mission_event(uint32_t event_id) {
  if (event_id == mission_launched) {
    current_owner_ = mission_running_script_index();
  } else if (event_id == mission_terminated) {
    // Must come before current_owner_ is cleared. Without a launch the owner is 0, which no group
    // has, and promote_group ignores the null.
    promote_group(find_group(current_owner_));
    current_owner_ = 0;
  }
}

uint32_t mission_objective_call_owner() {
  if (mission_is_in_mission()) {
    g_remembered_owner = mission_running_script_index();
    return g_remembered_owner;
  }
  if (g_remembered_owner != 0) return g_remembered_owner;
  // If this yields 0, nothing counts as remembered and the next call outside a mission fetches the
  // index again.
  g_remembered_owner = mission_running_script_index();
  return g_remembered_owner;
}

void mission_objective_forget_owner() { g_remembered_owner = 0; }

// Drops the group together with its records, so pointers into either are invalid afterwards.
void mission_objective_registry::remove_owner(uint32_t owner) {
  groups_.remove_if([owner](const mission_objective_owner& group) { return group.owner == owner; });
}
