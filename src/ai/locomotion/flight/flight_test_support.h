#pragma once
// A flying actor for the flight tests: an AI core whose active layer is a
// flight layer (or the fast flyers' variant), an ALS inode on a scripted
// base machine, and a flight motion compensator bound to the actor, placed
// 10 up at the origin facing +z. Header-only test support.

#include <gtest/gtest.h>

#include <cstdint>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "audio/game_sound_objects.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_math.h"
#include "interfaces/sound/sound_interface.h"

namespace flight_test {

inline uint32_t h(const char* s) { return string_hash(s).value; }

// Each component within `tolerance`.
inline void expect_near(const vector3d& got, const vector3d& want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

template <class Layer>
struct flyer_of : ::testing::Test {
  als_stand_in::scripted_system anim;
  ai_test::ai_actor a{"flyer"};
  Layer* layer = new Layer();
  als_inode* als = new als_inode();
  flight_mocomp mocomp;

  void SetUp() override {
    a.core->owner = &a;
    a.core->add_inode(layer);
    a.core->add_inode(als);
    als->system = &anim.system;
    a.core->locomotion_layer = layer;
    layer->set_owner(a.core);
    mocomp.owner = &a;
    place(vector3d(0, 10, 0), vector3d(0, 0, 1));
    sound_object_calls_clear();
  }
  void TearDown() override {
    a.core->locomotion_layer = nullptr;
    als->system = nullptr;
  }

  void place(const vector3d& at, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, vector3d(0, 1, 0), at);
    a.set_abs_po(m);
  }
  vector3d position() const { return po_axis(*a.world_po, 3); }
  vector3d forward() const { return po_axis(*a.world_po, 2); }
  void set(const char* name, float v) { layer->params().set_float(h(name), v); }
  void set(const char* name, int32_t v) { layer->params().set_int(h(name), v); }
  int posted(const char* name) const {
    int n = 0;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post && c.name == h(name)) ++n;
    return n;
  }
  void with_sound() {
    sound_interface* s = create_sound_interface_on_demand(&a);
    ASSERT_NE(s, nullptr);
  }
};

using flyer = flyer_of<flight_layer_inode>;

}  // namespace flight_test
