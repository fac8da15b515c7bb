#pragma once
// A swift actor for the tests of the swift states: an AI core with the swift
// surface layer and the animation module on a scripted layer machine, the
// actor in a region of the tests' world (so events reach it), and a state
// machine without a graph that states are activated under directly. Needs
// the entity world of a test fixture (entity_test::world_fixture); make it
// after the fixture's set-up and let it go before its tear-down.

#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace swift_test {

class swift_actor {
 public:
  explicit swift_actor(const char* name = "swift") : a(name) {
    a.core->owner = &a;
    entity_test::add_entity(&place_region, &a);
    layer = new swift_surface_layer_inode();
    a.core->add_inode(layer);
    layer->set_owner(a.core);
    als = new als_inode();
    a.core->add_inode(als);
    als->system = &anim.system;
    machine = std::make_unique<state_machine>(a.core, nullptr, resource_key());
    place(vector3d(0, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1));
  }
  ~swift_actor() {
    machine.reset();
    a.core->path = nullptr;
    als->system = nullptr;
    entity_test::remove_entity(&place_region, &a);
  }
  swift_actor(const swift_actor&) = delete;
  swift_actor& operator=(const swift_actor&) = delete;

  void place(const vector3d& at, const vector3d& up, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    a.set_abs_po(m);
  }
  vector3d axis(int row) const { return po_axis(*a.world_po, row); }

  als_stand_in::scripted_system anim;  // outlives the actor's modules
  test_district place_region;
  ai_test::ai_actor a;
  swift_surface_layer_inode* layer = nullptr;
  als_inode* als = nullptr;
  std::unique_ptr<state_machine> machine;
};

}  // namespace swift_test
