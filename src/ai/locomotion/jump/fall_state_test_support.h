/*
 * Builds one falling actor per test and lets the test drive a fall state by hand. SetUp loads the
 * graph text through a pack, then assembles the actor, its interfaces and the machine; the test
 * enters a node, sets floor, contact or animation through the helpers, and steps the state's
 * frames itself. Damage requests travel from the installed service through a namespace-level
 * pointer into the running fixture's list. TearDown undoes this before the actor and the pack go.
 */
#pragma once
// A falling actor for the tests of the fall states: an AI actor 10 up with
// a scripted animation layer, physical and standing interfaces, a state
// machine over the test's graph "FALLS", and the fall damage the landings
// ask for recorded (dealt or not as the test says).

#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/jump/fall_state.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/params/param_values.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace fall_test {

// The answer the recording service gives for each landing. SetUp resets it to false, so a test
// that wants the damage dealt sets it before the frame that lands.
inline bool damage_dealt = false;
// Points at the running fixture's speeds from SetUp to TearDown and is null otherwise; the service
// dereferences it unchecked, so it must be set whenever that can run.
inline std::vector<float>* fall_speeds = nullptr;


class fall_fixture : public entity_test::world_fixture {
 protected:
  // The state graph "FALLS" the fixture loads, as text.
  virtual const char* graph_text() const = 0;

  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    w.add("FALLS.ASG", state_graph_resource_type, state_graph_image_from_text(graph_text()));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // The load step runs with this pack's slot as the current resource context, which ends with
      // the block; the lookup below names the slot explicitly.
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    graph = find_state_graph(resource_key(mash_name_hash("FALLS"), state_graph_resource_type), &pack->slot);
    ASSERT_NE(graph, nullptr);

    faller = std::make_unique<ai_test::ai_actor>("faller");
    faller->core->owner = faller.get();
    faller->core->alive = 1;
    entity_test::add_entity(&place_region, faller.get());
    als_module = new als_inode();
    ASSERT_EQ(faller->core->add_inode(als_module), als_module);
    // The module only borrows the scripted system, a fixture member, so TearDown unhooks it before
    // the actor is destroyed.
    als_module->system = &als.system;
    physical = create_physical_interface_on_demand(faller.get());
    standing = create_standing_interface_on_demand(faller.get());
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 10.0f, 0.0f));
    faller->set_abs_po(m);
    machine = std::make_unique<state_machine>(faller->core, graph, resource_key(mash_name_hash("FALLS"), state_graph_resource_type));

    // Starts from a copy of the current services, so only the landing damage entry differs while
    // the override is installed.
    ai_damage_services fly = ai_damage();
    fly.landing_fall_damage = [](actor*, float speed) {
      fall_speeds->push_back(speed);
      return damage_dealt;
    };
    damage = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, fly);
    fall_speeds = &speeds;
    damage_dealt = false;
  }
  void TearDown() override {
    damage.reset();
    // Tests point this at their own local layers, which are gone by now if a failed assertion
    // returned early.
    faller->core->locomotion_layer = nullptr;
    machine.reset();
    als_module->system = nullptr;
    entity_test::remove_entity(&place_region, faller.get());
    faller.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    fall_speeds = nullptr;
    world_fixture::TearDown();
  }

  template <class T = fall_state>
  std::unique_ptr<T> enter(const char* name) {
    // The machine is passed in but does not run the state: the caller steps it and must deactivate
    // it to get gravity and standing management restored.
    auto s = std::make_unique<T>();
    s->activate(machine.get(), graph->find_node(mash_name_hash(name)), nullptr, 0);
    return s;
  }
  bool requested(const char* name) const {
    for (const als_stand_in::request_record& r : als.base.requests)
      if (r.name == mash_name_hash(name)) return true;
    return false;
  }
  // Activation clears standing, so a floor meant to start a landing is set after enter.
  void on_floor(bool on) { standing->set_bit(standing_interface::flag_standing, on); }
  // A contact in the last physics step, with that normal, while moving at
  // that velocity.
  void contact(const vector3d& normal, const vector3d& velocity) {
    // Nothing here clears the contact again, so it persists over later frames. With velocity (0,
    // -3, 0) the speed is 3, above the hit threshold of 2; with -1.5 it is ignored.
    physical->set_bit(physical_interface::flag_attached_5, true);
    physical->held_contact_normal = normal;
    physical->last_velocity = velocity;
    physical->set_velocity(velocity);
  }

  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  // Owned by the loaded pack, so not usable after the unload.
  state_graph* graph = nullptr;
  std::unique_ptr<ai_test::ai_actor> faller;
  als_stand_in::scripted_system als;
  als_inode* als_module = nullptr;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<scoped_install<ai_damage_services>> damage;
  std::vector<float> speeds;
};

}  // namespace fall_test
