#pragma once
// The two sides of a street crime for the crime states' tests: an aggressor
// (core, aggressor module, fear module, a scripted animation and a machine)
// at the origin and its victim (core, civilian module, scripted animation) a
// unit ahead, the victim the aggressor's found target. Both animations are
// reachable from the actors themselves, as a synchronised pair needs; the
// hero is whoever the test names.

#include <cstdint>

#include "ai/civilian/registry/civilian_registry_fixture_test_support.h"
#include "ai/civilian/registry/civilian_registry_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/loco_inode.h"
#include "anim/als/als_variable_names.h"
#include "ai/data/state_graph.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"

namespace crime_pair_test {

inline uint32_t h(const char* s) { return string_hash(s).value; }

inline uint32_t g_hero_handle = 0;
inline uint32_t hero_handle() { return g_hero_handle; }

class fixture : public civilian_test::fixture {
 protected:
  void SetUp() override {
    civilian_test::fixture::SetUp();
    ai_set_hero_handle_source(hero_handle);
  }
  void TearDown() override {
    destroy_hero_target();
    ai_set_hero_handle_source(nullptr);
    g_hero_handle = 0;
    civilian_test::fixture::TearDown();
  }
};

// A locomotion layer for the core (no goto running), so that facings reach
// its animation; taken off again with the object.
struct facing_layer {
  explicit facing_layer(ai_core* c) : core(c), layer(static_cast<loco_inode*>(c->add_inode(new loco_inode()))) {
    core->locomotion_layer = layer;
    core->locomotion_result = 1;
  }
  ~facing_layer() { core->locomotion_layer = nullptr; }
  facing_layer(const facing_layer&) = delete;
  facing_layer& operator=(const facing_layer&) = delete;
  ai_core* core;
  loco_inode* layer;
};

// The last facing written to a scripted base layer; zero when none.
inline vector3d last_facing(const als_stand_in::scripted_layer& layer) {
  for (auto it = layer.vector_writes.rbegin(); it != layer.vector_writes.rend(); ++it)
    if (it->first == als_var::DESIRED_FORWARD_VECTOR) return it->second;
  return vector3d(0.0f, 0.0f, 0.0f);
}

struct pair {
  pair() {
    g_als = static_cast<als_inode*>(g.a.core->add_inode(new als_inode()));
    g_als->system = &g_anim.system;
    g_holder.object = &g_anim.system;
    g.a.ensure_extension()->als = &g_holder;
    c_holder.object = &c.anim.system;
    c.a.ensure_extension()->als = &c_holder;
    g.at(vector3d(0.0f, 0.0f, 0.0f));
    c.at(vector3d(1.0f, 0.0f, 0.0f));
    g.module->set_target(target_hit_info(c.a.handle));
    node.params.set_hash(h("master_als_category"), h("Crime_Master"));
    node.params.set_hash(h("slave_als_category"), h("Crime_Slave"));
  }
  ~pair() {
    g.a.extension->als = nullptr;
    c.a.extension->als = nullptr;
    g_als->system = nullptr;
    node.params.release();
  }
  pair(const pair&) = delete;
  pair& operator=(const pair&) = delete;

  // The record as the approach or the hold left it.
  void victim_in(int32_t state, bool bound_to_aggressor = true) {
    c.module->victim_state = state;
    c.module->aggressor = bound_to_aggressor ? g.a.handle : other.a.handle;
  }
  // Both actors in their side of the pair's animation.
  void playing() {
    g_anim.base.current = g_anim.base.current_category = h("Crime_Master");
    c.anim.base.current = c.anim.base.current_category = h("Crime_Slave");
  }

  // Declared first: the actors and their modules go before the system they read.
  als_stand_in::scripted_system g_anim{0};
  civilian_test::aggressor g;
  civilian_test::civilian c;
  civilian_test::aggressor other{"another aggressor"};
  als_inode* g_als = nullptr;
  als_holder g_holder{};
  als_holder c_holder{};
  state_graph_node node;
};

}  // namespace crime_pair_test
