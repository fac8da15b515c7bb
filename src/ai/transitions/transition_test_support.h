#pragma once
// An actor with a core, a machine without a graph and a state whose node
// routes exactly the exit codes a test names, for the tests of the default
// transitions. Interfaces join the actor's table on request and go with it.

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_machine.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/register_mash_classes.h"

namespace transition_test {

// A state whose answers to handles_exit_code are fixed: the codes given
// are routed, every other code is not.
class routed_state : public enhanced_state {
 public:
  routed_state(state_machine* m, std::initializer_list<uint32_t> codes) {
    machine = m;
    for (uint32_t& w : known_codes) w = ~0u;
    for (uint32_t& w : handled_codes) w = 0;
    for (uint32_t c : codes) route(c);
  }
  void route(uint32_t code) { handled_codes[code >> 5] |= 1u << (code & 31); }
  void unroute(uint32_t code) { handled_codes[code >> 5] &= ~(1u << (code & 31)); }
};

struct subject {
  explicit subject(const char* name = "subject") : a(name), machine(a.core, nullptr, resource_key()) {
    a.core->owner = &a;
    a.interfaces = new entity_interface_table();
  }
  ~subject() {
    delete a.interfaces;
    a.interfaces = nullptr;
  }
  subject(const subject&) = delete;
  subject& operator=(const subject&) = delete;

  template <class I>
  I* add(I* iface) {
    interface_table_insert(a.interfaces, iface);
    return iface;
  }
  damage_interface* add_damage(int32_t hit_points) {
    damage_interface* d = add(new damage_interface());
    d->hit_points = {hit_points, 0, hit_points > 100 ? hit_points : 100};
    return d;
  }
  standing_interface* add_standing(uint32_t flags) {
    standing_interface* s = add(new standing_interface());
    s->flags = flags;
    return s;
  }
  physical_interface* add_physical(uint32_t flags) {
    physical_interface* p = add(new physical_interface());
    p->flags = flags;
    return p;
  }
  std::unique_ptr<routed_state> state(std::initializer_list<uint32_t> codes) {
    return std::make_unique<routed_state>(&machine, codes);
  }

  ai_test::ai_actor a;
  state_machine machine;
};

}  // namespace transition_test
