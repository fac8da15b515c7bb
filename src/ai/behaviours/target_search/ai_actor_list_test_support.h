#pragma once
// AI actors for tests and benchmarks of the target searches: actors with a
// damage interface, filed in the entity grid, each with an ai_core in the
// AI's active list (or, for damageable objects, without one). The actors
// own their cores; clear() takes everything down again.

#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/names/ai_team_names.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "physics/collision/entities/entity_grid.h"

namespace ai_actor_list_test {

class fake_actor : public actor {
 public:
  fake_actor(const vector3d& at, bool with_ai) : actor(string_hash("fake_ai_actor"), 0) {
    set_abs_position(at);
    flags |= flag_visible;
    if (with_ai) {
      core = std::make_unique<ai_core>();
      core->owner = this;
      holder.core = core.get();
      ai_holder = &holder;
    }
  }
  ~fake_actor() override {
    ai_holder = nullptr;
    core.reset();
  }
  ::ai_holder holder{};
  std::unique_ptr<ai_core> core;
};

struct fake_actor_list {
  std::vector<std::unique_ptr<fake_actor>> actors;
  // The AI team of the cores made from now on (none: the core's own).
  uint32_t team = ai_team_none;

  ~fake_actor_list() { clear(); }

  // An actor at the position, alive with 100 hit points, in the grid under
  // a box of the half size round it.
  fake_actor* add(const vector3d& at, bool with_ai = true, float half = 0.5f) {
    actors.push_back(std::make_unique<fake_actor>(at, with_ai));
    fake_actor* a = actors.back().get();
    if (a->core != nullptr && team != ai_team_none) a->core->team = team;
    damage_interface* d = create_damage_interface_on_demand(a);
    d->set_owner(a);
    d->hit_points.maximum = 100;
    d->hit_points.current = 100;
    the_entity_grid().place(a, vector3d(at.x - half, at.y - half, at.z - half),
                            vector3d(at.x + half, at.y + half, at.z + half));
    return a;
  }
  // Takes the newest actor out of the grid and the lists and frees it.
  void remove_last() {
    if (actors.empty()) return;
    the_entity_grid().remove(actors.back().get());
    actors.pop_back();
  }
  void clear() {
    if (actors.empty()) return;
    the_entity_grid().clear();
    actors.clear();
    damage_victim_list_free();
  }
};

}  // namespace ai_actor_list_test
