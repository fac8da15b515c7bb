/*
 * Keeps the list of live switches and carries out a flick. A switch enters the list from its
 * default constructor or from post_unmash, and leaves it through release_members or the
 * destructor. The list is shared by the whole program and changes under one recursive lock. A
 * flick tests only the enabled flag, so the single-use and hero rules hold only where the caller
 * asks can_be_used_by before use.
 */
#include "interfaces/switch_obj_interface.h"

#include <algorithm>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/sound/sound_interface.h"

namespace {

// Recursive, so a thread that holds it for a walk can still make or free a switch without blocking
// itself, though that changes the list under the walk.
recursive_lock g_switch_lock{};
// Made on the first registration, freed when the last switch leaves.
std::vector<switch_obj_interface*>* g_switches = nullptr;

struct switch_lock_guard : recursive_lock_guard {
  switch_lock_guard() : recursive_lock_guard(&g_switch_lock) {}
};

void register_switch(switch_obj_interface* s) {
  switch_lock_guard guard;
  if (g_switches == nullptr) g_switches = new std::vector<switch_obj_interface*>();
  // A second entry would outlive the single erase in unregister_switch and leave a dangling
  // pointer.
  if (std::find(g_switches->begin(), g_switches->end(), s) == g_switches->end()) g_switches->push_back(s);
}

void unregister_switch(switch_obj_interface* s) {
  switch_lock_guard guard;
  // The destructor can follow release_members, so a switch that has already left must be harmless
  // here.
  if (g_switches == nullptr) return;
  auto it = std::find(g_switches->begin(), g_switches->end(), s);
  if (it != g_switches->end()) g_switches->erase(it);
  // This ends the vector itself, so a reference from switch_obj_registry must not be kept past the
  // last switch.
  if (g_switches->empty()) {
    delete g_switches;
    g_switches = nullptr;
  }
}

struct switch_names {
  uint32_t toggle = string_hash("SWITCH_TOGGLE").value;
  uint32_t on = string_hash("SWITCH_ON").value;
  uint32_t off = string_hash("SWITCH_OFF").value;
  uint32_t sound_on = compute_string_hash("switch_on");
  uint32_t sound_off = compute_string_hash("switch_off");
};
const switch_names& names() {
  static const switch_names n;
  return n;
}

}  // namespace

recursive_lock& switch_obj_lock() { return g_switch_lock; }

const std::vector<switch_obj_interface*>& switch_obj_registry() {
  static const std::vector<switch_obj_interface*> none;
  return g_switches != nullptr ? *g_switches : none;
}

switch_obj_interface::switch_obj_interface()
    : ai_link(nullptr),
      words_16{},
      flick_animation(string_hash("HIT_SWITCH").value),
      state(0),
      last_user(0),
      radius_mod(2.5f),
      switch_flags(flag_enabled | flag_web_targetable) {
  register_switch(this);
}

switch_obj_interface::~switch_obj_interface() { unregister_switch(this); }

void switch_obj_interface::post_unmash() {
  entity_interface::post_unmash();
  owner = nullptr;
  ai_link = nullptr;
  words_16[0] = words_16[1] = 0;
  switch_flags &= ~flag_no_use;
  state = 0;
  last_user = 0;
  // The in-place constructor does not register, so a loaded switch joins here.
  register_switch(this);
}

void switch_obj_interface::release_members() {
  unregister_switch(this);
  owner = nullptr;
}

entity_base* switch_obj_interface::set_owner(entity_base* e) {
  owner = e;
  if (e != nullptr) e->flags |= owner_flag_switch;
  return e;
}

void switch_obj_interface::use(entity_base* user) {
  if ((switch_flags & flag_enabled) == 0) return;
  switch_flags |= flag_no_use;
  last_user = user != nullptr ? user->handle : 0;
  const uint32_t recipient = owner != nullptr ? owner->handle : 0;
  raise_event(names().toggle, recipient);
  // Turned between the two events: a handler run during the toggle event still reads the old
  // state, one run during the on or off event reads the new.
  state = state == 1 ? 0 : 1;
  const bool on = state == 1;
  raise_event(on ? names().on : names().off, recipient);
  if (owner != nullptr && interface_table_has_sound(owner)) {
    auto* sound = static_cast<sound_interface*>(entity_get_interface(owner, interface_type_sound));
    sound->post_event(on ? names().sound_on : names().sound_off, false);
  }
}

bool switch_obj_interface::can_be_used_by(const entity_base* user) const {
  if ((switch_flags & flag_enabled) == 0) return false;
  // Refuses only when both bits are set: 0x29 fails, while 0x28 (not yet used) and 0x21 (used, not
  // single-use) pass.
  if ((switch_flags & (flag_single_use | flag_no_use)) == (flag_single_use | flag_no_use)) return false;
  if (user == nullptr || (switch_flags & flag_ignore_hero) == 0) return true;
  return (user->flags2 & entity_base::flags2_hero) == 0;
}

switch_obj_interface* create_switch_obj_interface_on_demand(entity_base* e) {
  return static_cast<switch_obj_interface*>(interface_table_get_or_create(
      e, interface_type_switch_obj, []() -> generic_interface* { return new switch_obj_interface(); }));
}
