#pragma once
// Civilians and aggressors for the tests and the benchmarks of the civilian
// registry: actors with a core, a damage interface, a civilian module and
// an animation whose layer 0 knows the victim states a test names, shown,
// alive and placed in the region `placement` names; aggressors with an
// aggressor module and a fear module.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/transitions/transition_test_support.h"
#include "anim/als/machine/als_blank_states.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"

namespace civilian_test {

// A layer-0 machine definition that knows the named states.
struct known_states {
  als::state_machine_shared def{mash_in_place};
  std::vector<std::unique_ptr<als::blank_state>> states;

  known_states(std::initializer_list<const char*> names) {
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
    for (const char* n : names) states.push_back(std::make_unique<als::blank_state>(string_hash(n).value, 0, 0));
    std::vector<als::state*> sorted;
    for (auto& s : states) sorted.push_back(s.get());
    std::sort(sorted.begin(), sorted.end(), [](als::state* a, als::state* b) { return a->name < b->name; });
    for (als::state* s : sorted) def.states.push_back(s);
  }
  ~known_states() {
    def.states.clear();
    def.categories.clear();
  }
};

// Every victim state a crime asks for.
inline known_states& all_victim_states() {
  static known_states s{"Hostage_Held", "cower", "Abductee_Held"};
  return s;
}

// The region new people are placed in (none while null).
inline region* placement = nullptr;

// An actor with a core, facing +z, shown, alive and in the tests' region.
struct person : transition_test::subject {
  explicit person(const char* name, uint32_t team) : subject(name) {
    a.core->team = team;
    a.core->alive = 1;
    a.flags |= entity_base::flag_visible;
    damage = add_damage(100);
    if (placement != nullptr) a.add_region(placement);
  }
  ~person() {
    while (a.region_count > 0) a.remove_region(a.regions[0]);
  }
  void at(const vector3d& p) { a.set_abs_position(p); }
  damage_interface* damage;
};

// A civilian whose animation knows the given states (all three by default).
struct civilian : person {
  explicit civilian(const char* name = "civilian", known_states* states = &all_victim_states())
      : person(name, 3), anim(0) {
    module = static_cast<ai_civilian_inode*>(a.core->add_inode(new ai_civilian_inode()));
    als = static_cast<als_inode*>(a.core->add_inode(new als_inode()));
    als->system = &anim.system;
    anim.base.definition = states != nullptr ? &states->def : nullptr;
  }
  ~civilian() { als->system = nullptr; }
  als_stand_in::scripted_system anim;
  ai_civilian_inode* module;
  als_inode* als;
};

// A gang member with an aggressor module and a fear module.
struct aggressor : person {
  explicit aggressor(const char* name = "aggressor") : person(name, 6) {
    module = static_cast<ai_civilian_agressor_inode*>(a.core->add_inode(new ai_civilian_agressor_inode()));
    fear = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
  }
  ai_civilian_agressor_inode* module;
  std_fear_inode* fear;
};

}  // namespace civilian_test
