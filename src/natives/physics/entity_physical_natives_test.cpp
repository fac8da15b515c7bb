#include "natives/physics/entity_physical_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "natives/native_call_test_support.h"

namespace {

class EntityPhysicalNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<actor>(string_hash("body"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    p = create_physical_interface_on_demand(body.get());
  }
  void TearDown() override {
    body.reset();
    bare.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
    return call_listed_native(entity_physical_natives(), name, std::span<const uint32_t>(args));
  }
  float get(const char* name) {
    const std::vector<uint32_t> w = call(name, {body->handle});
    float f = -99;
    if (w.size() == 1) std::memcpy(&f, &w[0], 4);
    return f;
  }
  void set(const char* name, float value) { EXPECT_TRUE(call(name, {body->handle, float_word(value)}).empty()) << name; }

  std::unique_ptr<actor> body;
  std::unique_ptr<entity> bare;
  physical_interface* p = nullptr;
};

// Each flag switch against its bit: any value but 0 is on (a NaN too); the
// biped permission is the other way round, 0 forbidding.
TEST_F(EntityPhysicalNatives, FlagSwitches) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* setter;
    uint32_t bit;
    float value;
    bool set;
  } rows[] = {
      {"slf__entity__set_bouncy__num__t", 0x10000000, 1, true},
      {"slf__entity__set_bouncy__num__t", 0x10000000, 0, false},
      {"slf__entity__set_sticky__num__t", 0x20000000, nan, true},
      {"slf__entity__set_sticky__num__t", 0x20000000, 0, false},
      {"slf__entity__set_physics_enabled__num__t", 0x1, -2, true},
      {"slf__entity__set_physics_enabled__num__t", 0x1, 0, false},
      {"slf__entity__set_physics_suspended__num__t", 0x2, 1, true},
      {"slf__entity__set_physics_suspended__num__t", 0x2, 0, false},
      {"slf__entity__set_gravity_enabled__num__t", 0x4, 1, true},
      {"slf__entity__set_gravity_enabled__num__t", 0x4, 0, false},
      {"slf__entity__set_immobile__num__t", 0x100, 1, true},
      {"slf__entity__set_immobile__num__t", 0x100, 0, false},
      {"slf__entity__set_allow_biped_physics__num__t", 0x40000, 0, true},
      {"slf__entity__set_allow_biped_physics__num__t", 0x40000, 1, false},
  };
  for (const auto& r : rows) {
    const uint32_t others = p->flags & ~r.bit;
    set(r.setter, r.value);
    EXPECT_EQ((p->flags & r.bit) != 0, r.set) << r.setter << " " << r.value;
    EXPECT_EQ(p->flags & ~r.bit, others) << r.setter << ": only its bit";
  }
  p->flags |= physical_interface::flag_enabled | physical_interface::flag_biped_running;
  p->flags &= ~physical_interface::flag_suspended;
  EXPECT_EQ(get("slf__entity__is_physics_enabled__t"), 1.0f);
  EXPECT_EQ(get("slf__entity__is_physics_suspended__t"), 0.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_is_biped_physics_running__t"), 1.0f);
}

TEST_F(EntityPhysicalNatives, Values) {
  set("slf__entity__set_mass__num__t", 75);
  set("slf__entity__set_slide_factor__num__t", 0.3f);
  set("slf__entity__set_bounce_factor__num__t", 0.6f);
  set("slf__entity__set_gravity_multiplier__num__t", 2.5f);
  EXPECT_EQ(p->mass, 75.0f);
  EXPECT_EQ(p->slide_factor, 0.3f);
  EXPECT_EQ(p->bounce_factor, 0.6f);
  EXPECT_EQ(get("slf__entity__get_gravity_multiplier__t"), 2.5f);
  EXPECT_TRUE(call("slf__entity__set_angular_velocity__vector3d__t",
                   {body->handle, float_word(1), float_word(2), float_word(3)})
                  .empty());
  EXPECT_EQ(p->angular_velocity.y, 2.0f);

  p->set_velocity(vector3d{4, 5, 6});
  EXPECT_TRUE(call("slf__entity__physical_ifc_cancel_all_velocity__t", {body->handle}).empty());
  vector3d left;
  p->get_velocity(left);
  EXPECT_EQ(left.length(), 0.0f) << "the whole velocity removed";
}

TEST_F(EntityPhysicalNatives, StandingSwitchesAndTest) {
  standing_interface* st = create_standing_interface_on_demand(body.get());
  ASSERT_NE(st, nullptr);
  st->flags = 0;
  set("slf__entity__set_allow_manage_standing__num__t", 1);
  EXPECT_EQ(st->flags, standing_interface::flag_allow_manage);
  set("slf__entity__set_allow_swimming__num__t", 1);
  EXPECT_NE(st->flags & 0x200u, 0u);
  set("slf__entity__set_allow_manage_standing__num__t", 0);
  EXPECT_EQ(st->flags, 0x200u);
  EXPECT_EQ(get("slf__entity__physical_ifc_is_effectively_standing__t"), 0.0f);
  st->flags |= standing_interface::flag_standing;
  EXPECT_EQ(get("slf__entity__physical_ifc_is_effectively_standing__t"), 1.0f);
}

// The collision switches are an actor's: a plain entity is left alone.
TEST_F(EntityPhysicalNatives, CollisionSwitches) {
  body->flags |= entity_base::flag_collisions;
  set("slf__entity__enable_collisions__num__t", 0);
  EXPECT_EQ(body->flags & entity_base::flag_collisions, 0u);
  EXPECT_EQ(get("slf__entity__collisions_enabled__t"), 0.0f);
  set("slf__entity__enable_collisions__num__t", 1);
  EXPECT_EQ(get("slf__entity__collisions_enabled__t"), 1.0f);

  set("slf__entity__enable_character_collisions__num__t", 0);
  EXPECT_EQ(body->flags & entity_base::flag_character_collisions, 0u);
  EXPECT_EQ(get("slf__entity__character_collisions_enabled__t"), 0.0f);
  set("slf__entity__enable_character_collisions__num__t", 1);
  EXPECT_NE(body->flags & entity_base::flag_character_collisions, 0u);

  bare->flags |= entity_base::flag_collisions;
  call("slf__entity__enable_collisions__num__t", {bare->handle, float_word(0)});
  EXPECT_NE(bare->flags & entity_base::flag_collisions, 0u) << "not an actor";
}

// Without a physical interface the entity's physics-driven mark answers
// whether a prop runs.
TEST_F(EntityPhysicalNatives, PropPhysicsRunningWithoutInterface) {
  EXPECT_EQ(call("slf__entity__physical_ifc_is_prop_physics_running__t", {bare->handle}).at(0), 0u);
  bare->flags2 |= 0x100u;
  EXPECT_EQ(call("slf__entity__physical_ifc_is_prop_physics_running__t", {bare->handle}).at(0), float_word(1));
  bare->flags2 &= ~0x100u;
  EXPECT_EQ(get("slf__entity__physical_ifc_is_prop_physics_running__t"), 0.0f) << "no prop record";
}

// A prop started on an actor without the interface makes one disabled,
// suspended, with gravity on and doubled; one it had keeps its settings.
TEST_F(EntityPhysicalNatives, StartPropPhysicsPreparesAMadeInterface) {
  auto fresh = std::make_unique<actor>(string_hash("fresh"), 0u);
  EXPECT_TRUE(call("slf__entity__physical_ifc_start_prop_physics__vector3d__num__t",
                   {fresh->handle, float_word(0), float_word(1), float_word(0), float_word(0)})
                  .empty());
  ASSERT_TRUE(interface_table_has_physical(fresh.get()));
  auto* made = static_cast<physical_interface*>(entity_get_interface(fresh.get(), interface_type_physical));
  EXPECT_EQ(made->flags & (physical_interface::flag_enabled | physical_interface::flag_suspended |
                           physical_interface::flag_gravity),
            physical_interface::flag_suspended | physical_interface::flag_gravity);
  EXPECT_EQ(made->gravity_multiplier, 2.0f);

  p->gravity_multiplier = 1.0f;
  call("slf__entity__physical_ifc_start_prop_physics__vector3d__num__num__num__num__t",
       {body->handle, float_word(0), float_word(1), float_word(0), float_word(0), float_word(1), float_word(0),
        float_word(0)});
  EXPECT_EQ(p->gravity_multiplier, 1.0f) << "kept";
  call("slf__entity__physical_ifc_start_prop_physics__vector3d__num__t",
       {bare->handle, float_word(0), float_word(1), float_word(0), float_word(0)});
  EXPECT_FALSE(interface_table_has_physical(bare.get())) << "actors only";
}

// The weapon switch takes one to three arguments after the count; a count
// out of range faults the thread and touches nothing.
TEST_F(EntityPhysicalNatives, BipedWeaponOptionalRadii) {
  std::unique_ptr<script_library_function> native;
  for (const script_core_native& e : entity_physical_natives())
    if (std::string(e.name) == "slf__entity__physical_ifc_set_biped_physics_is_weapon__num__t") native.reset(e.make(nullptr));
  ASSERT_NE(native, nullptr);
  for (float count : {1.0f, 2.0f, 3.0f}) {
    native_test_thread t;
    t.word(0x5A5A5A5A);
    t.word(body->handle);
    for (int i = 0; i < static_cast<int>(count); ++i) t.num(1.0f);
    t.num(count);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << count;
  }
  native_test_thread t;
  t.word(0x5A5A5A5A);
  t.word(body->handle);
  t.num(1.0f);
  t.num(4.0f);
  t.call(native.get());
  EXPECT_EQ(t.words().size(), 4u) << "a bad count leaves the stack as it was";
}

// Without a physical interface, or for a gone handle, nothing is changed
// and the getters answer 0, each native taking exactly its arguments.
TEST_F(EntityPhysicalNatives, WithoutInterface) {
  uint32_t dead = 0;
  {
    actor gone(string_hash("gone"), 0u);
    create_physical_interface_on_demand(&gone);
    dead = gone.handle;
  }
  for (const script_core_native& native : entity_physical_natives()) {
    const std::string name = native.name;
    if (name == "slf__entity__physical_ifc_set_biped_physics_is_weapon__num__t") continue;  // counted form
    for (uint32_t who : {bare->handle, dead}) {
      std::vector<uint32_t> args{who};
      for (size_t at = name.find("__", 13); at != std::string::npos; at = name.find("__", at + 2)) {
        if (name.compare(at, 5, "__num") == 0) args.push_back(float_word(1));
        if (name.compare(at, 10, "__vector3d") == 0) args.insert(args.end(), {float_word(1), float_word(1), float_word(1)});
      }
      const std::vector<uint32_t> w = call(native.name, args);
      const bool getter = name.find("_is_") != std::string::npos || name.find("__get_") != std::string::npos ||
                          name.ends_with("enabled__t");
      if (getter) {
        ASSERT_EQ(w.size(), 1u) << name;
        EXPECT_EQ(w[0], 0u) << name;
      } else {
        EXPECT_TRUE(w.empty()) << name;
      }
    }
  }
}

}  // namespace
