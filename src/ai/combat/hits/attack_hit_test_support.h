#pragma once
// A rig for the tests of attack-enabled states: the combat kit's fighters
// (fighter 0 attacks, the others stand by), a one-node state graph on
// fighter 0's core whose state is a bare attack-enabled state, and the
// animation states the tests play on fighter 0's layer 0.

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "anim/als/definition/als_attack_volume.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/damage/damage_interface.h"

namespace attack_test {

inline uint32_t h(const char* text) { return string_hash(text).value; }

class probe_attack_state : public attack_enabled_state {
  MASH_CLASS(probe_attack_state, "probe_attack_state", attack_enabled_state)

 public:
  probe_attack_state() {}
};

// One attack volume, written as the state data holds it.
inline std::vector<uint8_t> volume(uint32_t kind, const vector3d& offset, float radius, uint32_t member = 0,
                                   float half_angle = 3.1415927f, const vector3d& axis = vector3d(0, 0, 1)) {
  combat_kit_strike_point p;
  p.member = member;
  p.offset = offset;
  p.radius = radius;
  p.half_angle = half_angle;
  p.axis = axis;
  p.kind = kind;
  return combat_kit_strike_point_bytes(p);
}

inline combo_move_data_desc hit_move(int32_t damage) {
  combo_move_data_desc m;
  m.flags = combo_move_default_flags();
  m.with_int("damage", damage);
  return m;
}

// An animation state of fighter 0's layer: a one-shot clip with the given
// events and volumes, the given move record (none when absent).
inline hero_als_state attack_anim(const char* name, float length, std::vector<hero_clip_event> events,
                                  std::vector<std::vector<uint8_t>> volumes,
                                  std::optional<combo_move_data_desc> move = hit_move(10)) {
  hero_als_state s;
  s.state = name;
  s.clip.name = std::string("attack_") + name;
  s.clip.length = length;
  s.clip.events = std::move(events);
  s.attack_volumes = std::move(volumes);
  s.combo_move = std::move(move);
  return s;
}

struct rig {
  explicit rig(const std::vector<hero_als_state>& extra, combat_kit_options o = {},
               const char* graph_text = ">attack: class=probe_attack_state\n") {
    o.states = combat_kit_states();
    o.states.insert(o.states.end(), extra.begin(), extra.end());
    kit = std::make_unique<combat_kit>(o);
    pack = std::make_unique<hero_ground_test::graph_pack>(graph_text);
    if (!kit->ok()) return;
    // Filed in a region, as a fighter in the world is: its pushes and
    // launches then reach its physics.
    for (combat_kit::fighter& f : kit->fighters) entity_test::add_entity(&world_region, f.body->entity);
    machine = std::make_unique<state_machine>(attacker()->ai, pack->graph(), pack->key());
  }
  ~rig() {
    if (kit != nullptr)
      for (combat_kit::fighter& f : kit->fighters)
        if (f.body != nullptr && f.body->entity != nullptr) entity_test::remove_entity(&world_region, f.body->entity);
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    kit.reset();
    pack.reset();
  }

  bool ok() const { return kit != nullptr && kit->ok() && pack->loaded && machine != nullptr; }

  attack_enabled_state* enter(const char* at = "attack") {
    const state_graph_node* n = pack->graph()->find_node(h(at));
    if (n == nullptr) return nullptr;
    enhanced_state* s = create_state_from_hash(n->class_hash);
    if (s == nullptr) return nullptr;
    state.reset(s);
    s->activate(machine.get(), n, nullptr, 0);
    return static_cast<attack_enabled_state*>(s);
  }

  // One frame: the fighters' logic, then the state's.
  uint32_t frame(float dt = 1.0f / 30.0f) {
    kit->frame(dt);
    return state->frame_advance(dt);
  }
  void play(const char* anim) { kit->play(0, anim); }

  test_hero* attacker() const { return kit->fighters[0].body.get(); }
  test_hero* fighter(uint32_t i) const { return kit->fighters[i].body.get(); }
  als_inode& layer() const { return *attacker()->als; }
  void place(uint32_t i, const vector3d& at) { fighter(i)->entity->set_abs_position(at); }
  vector3d position(uint32_t i) const {
    vector3d p;
    fighter(i)->entity->get_abs_position(p);
    return p;
  }
  int32_t hit_points(uint32_t i) const { return fighter(i)->damage->hit_points.current; }

  std::unique_ptr<combat_kit> kit;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<enhanced_state> state;
  test_district world_region;
};

// Binds what the rig loads and makes the kit's teams 1 and 2 hate each
// other; the relations go back to their defaults at tear-down.
class fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    ASSERT_TRUE(bind_test_state_class<probe_attack_state>() ||
                create_state_from_hash(probe_attack_state::mash_class_hash) != nullptr);
    ai_team_relations_init();
    ai_team_set_hates(1, 2);
    ai_team_set_hates(2, 1);
  }
  void TearDown() override {
    ai_team_relations_init();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
};

}  // namespace attack_test
