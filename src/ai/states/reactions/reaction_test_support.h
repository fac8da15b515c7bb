#pragma once
// The rig of the reaction states' tests: an actor with a real AI core whose
// animation module plays a scripted layer machine (the test sets its state,
// what it is leaving and the time left), a state machine to bind states to,
// the interfaces a test gives him, and counts of the events raised on him.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_data/als_writer.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace reaction_test {

inline uint32_t h(const char* text) { return string_hash(text).value; }

// A transition that fires with the code the test gives it (106: none).
class code_transition : public default_state_transition {
 public:
  uint32_t code = NO_EXIT;
  bool condition(enhanced_state*, float) override { return code != NO_EXIT; }
  uint32_t get_exit_code(enhanced_state*) override { return code; }
};

// A state that a test can give transitions of its own, polled as the
// node's are (deactivation deletes them).
template <class S>
struct with_transitions : S {
  code_transition* add_transition(uint32_t code = NO_EXIT) {
    if (this->transitions == nullptr) this->transitions = new std::vector<default_state_transition*>();
    auto* t = new code_transition();
    t->code = code;
    t->active = 1;
    this->transitions->push_back(t);
    return t;
  }
};

// Counts one event raised on an entity while it lives.
struct event_count {
  event_callback_ref ref;
  uint32_t owner;
  uint32_t id;
  event_count(uint32_t handle, uint32_t event) : owner(handle), id(event) {
    ref.add(handle, event, event_count_callback, 0);
    ref.count = 0;
  }
  ~event_count() { ref.remove(owner, id); }
  uint32_t n() const { return ref.count; }
};

class rig : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<ai_test::ai_actor>("victim");
    body->core->owner = body.get();
    als_module = new als_inode();
    ASSERT_EQ(body->core->add_inode(als_module), als_module);
    als_module->system = &als.system;
    machine = std::make_unique<state_machine>(body->core, nullptr, resource_key());
  }
  void TearDown() override {
    machine.reset();
    als_module->system = nullptr;
    body.reset();
    world_fixture::TearDown();
  }

  template <class S>
  void bind(S& s, const state_graph_node* n = nullptr) {
    s.activate(machine.get(), n != nullptr ? n : &node, nullptr, 0);
  }

  entity_interface_table* table() {
    if (body->interfaces == nullptr) body->interfaces = new entity_interface_table();
    return body->interfaces;
  }
  damage_interface* give_damage(int32_t hit_points, int32_t overkill = 0) {
    auto* d = new damage_interface();
    interface_table_insert(table(), d);
    d->hit_points.minimum = -100;
    d->hit_points.maximum = 100;
    d->hit_points.current = hit_points;
    d->overkill.minimum = 0;
    d->overkill.maximum = 100;
    d->overkill.current = overkill;
    return d;
  }
  physical_interface* give_physical() {
    auto* p = new physical_interface();
    interface_table_insert(table(), p);
    return p;
  }
  standing_interface* give_standing() {
    auto* s = new standing_interface();
    interface_table_insert(table(), s);
    return s;
  }
  // The layer's int and float tables filled from parameter values (hash
  // values go with the ints' table of a scripted layer: it has none).
  void put_params(als_stand_in::scripted_layer& layer, const std::vector<als_param_desc>& values) {
    for (const als_param_desc& p : values) {
      if (p.kind == 0) layer.floats[h(p.name.c_str())] = p.f;
      if (p.kind == 1) layer.ints[h(p.name.c_str())] = p.i;
    }
  }
  void put_core_params(const std::vector<als_param_desc>& values) {
    for (const als_param_desc& p : values) {
      if (p.kind == 0) body->core->params.set_float(h(p.name.c_str()), p.f);
      if (p.kind == 1) body->core->params.set_int(h(p.name.c_str()), p.i);
    }
  }

  // Declared first: the actor and his module go before the system they read.
  als_stand_in::scripted_system als;
  std::unique_ptr<ai_test::ai_actor> body;
  als_inode* als_module = nullptr;
  state_graph_node node;
  std::unique_ptr<state_machine> machine;
};

}  // namespace reaction_test
