#pragma once
// The street-crime states' tests: the civilian registry's fixture with a
// hero the test names, aggressors with a walking layer (so that their walks
// and stops show in the layer and the core) and victims with a fear module
// and a physical interface.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/registry/civilian_registry_fixture_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/data/state_graph.h"
#include "ai/targets/ai_simple_target.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "resources/classes/mash_name_hash.h"

namespace crime_test {

inline uint32_t h(const char* s) { return string_hash(s).value; }

// A layer with a machine of its own, so that the core takes requests.
class walk_layer : public loco_inode {
 public:
  resource_key get_machine_id() const override {
    return resource_key(mash_name_hash("biped_layer"), loco_graph_resource_type);
  }
};

// The actor walks through the layer.
inline walk_layer* give_layer(civilian_test::person& p) {
  auto* layer = static_cast<walk_layer*>(p.a.core->add_inode(new walk_layer()));
  p.a.core->locomotion_layer = layer;
  return layer;
}

// The layer's goal: its last goal point, the origin without one.
inline vector3d goal_of(const walk_layer* layer) {
  return layer->goal_points.empty() ? vector3d(0.0f, 0.0f, 0.0f) : layer->goal_points[layer->goal_points.size() - 1];
}

struct aggressor : civilian_test::aggressor {
  explicit aggressor(const char* name = "aggressor") : civilian_test::aggressor(name), layer(give_layer(*this)) {}
  ~aggressor() {
    if (a.core != nullptr) a.core->locomotion_layer = nullptr;
  }
  walk_layer* layer;
};

struct victim : civilian_test::civilian {
  explicit victim(const char* name = "victim") : civilian_test::civilian(name) {
    fear = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
    physical = add_physical(0);
  }
  // Scared by that actor (the morale broken with it as the source).
  bool scared_by(const actor& by) const { return fear->fear_source == by.handle && fear->morale == 0.0f; }
  std_fear_inode* fear;
  physical_interface* physical;
};

// A next state of the class.
struct next_state {
  explicit next_state(const char* cls) { node.class_hash = mash_name_hash(cls); }
  state_graph_node node;
};

// The events raised on the actors a test listens to, in order, as
// (recipient, event).
inline std::vector<std::pair<uint32_t, uint32_t>> g_events;
inline void note_event(event*, uint32_t recipient, uint32_t id) { g_events.emplace_back(recipient, id); }
inline void listen(actor& a, std::initializer_list<uint32_t> events) {
  for (uint32_t e : events) a.add_callback(e, note_event, e, false);
}

inline uint32_t g_hero = 0;

class fixture : public civilian_test::fixture {
 protected:
  void SetUp() override {
    civilian_test::fixture::SetUp();
    g_hero = 0;
    g_events.clear();
    ai_set_hero_handle_source([] { return g_hero; });
  }
  void TearDown() override {
    destroy_hero_target();
    ai_set_hero_handle_source(nullptr);
    g_hero = 0;
    civilian_test::fixture::TearDown();
  }
};

}  // namespace crime_test
