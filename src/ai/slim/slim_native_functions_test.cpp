/*
 * Runs the native commands and senses against test actors, calling them directly with a
 * controller. Most tests add one missing link at a time, checking that the result stays inert
 * until the last piece is present.
 */
#include "ai/slim/slim_native_functions.h"

#include <gtest/gtest.h>

#include "ai/framework/actor_core/module_kinds.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"

namespace {

using slim_test::slim_actor;

class native_functions : public slim_test::slim_world {};

// A module answering the class of its kind.
class kind_module : public info_node {
 public:
  // The class hash is derived from the kind's class name, which lets the core find this module
  // when asked for that kind.
  explicit kind_module(uint32_t kind) : hash(compute_string_hash(module_kind_class_name(kind))) {}
  uint32_t get_class_hash() const override { return hash; }
  uint32_t hash;
};

TEST_F(native_functions, the_car_seat_senses_read_the_actual_seat) {
  slim_actor s("passenger");
  struct seat_case {
    float seat;
    bool valid;
    bool right;
  };
  // The values sit on both ends of the valid range. 3.9 tells truncation from rounding, since
  // rounding would give 4 and fail the right-seat sense.
  const seat_case cases[] = {{-1.0f, false, false}, {0.0f, true, false}, {1.0f, true, true}, {3.9f, true, true},
                             {5.0f, true, false},   {6.0f, false, false}};
  EXPECT_FALSE(slim::slim_senses::has_valid_car_seat(s.main.get(), 0.0f));
  for (const seat_case& k : cases) {
    SCOPED_TRACE(k.seat);
    s.basic->set_actual_car_seat(k.seat);
    EXPECT_EQ(slim::slim_senses::has_valid_car_seat(s.main.get(), 0.0f), k.valid);
    EXPECT_EQ(slim::slim_senses::right_car_seat(s.main.get(), 0.0f), k.right);
  }
  EXPECT_FALSE(slim::slim_senses::has_valid_car_seat(nullptr, 0.0f));
}

TEST_F(native_functions, commands_act_on_the_owners_node_and_targets) {
  slim_actor s("driver"), car("car");
  s.basic->push_attack(4);
  s.basic->push_attack(5);
  slim::slim_commands::command_clear_attack_queue(s.main.get(), 0.0f, 1);
  EXPECT_EQ(s.basic->attack_count, 0u);

  mString skeleton("sports_car_skel");
  car.a.skeleton_name = &skeleton;
  slim::slim_commands::command_set_vehicle_type(s.main.get(), 0.0f, 1);
  // No vehicle is targeted yet, so the desired skeleton stays 0.
  EXPECT_EQ(s.basic->get_desired_car_skeleton(), 0u);
  s.basic->set_target_entity(23, &car.a);
  slim::slim_commands::command_set_vehicle_type(s.main.get(), 0.0f, 1);
  EXPECT_EQ(s.basic->get_desired_car_skeleton(), compute_string_hash("sports_car_skel"));
  // skeleton is declared after car and so destroyed before it; clearing the pointer keeps car from
  // outliving the string it refers to.
  car.a.skeleton_name = nullptr;
}

TEST_F(native_functions, a_hostage_is_being_web_saved_when_its_carry_module_says_so) {
  slim_actor s("kidnapper"), hostage("hostage");
  EXPECT_FALSE(slim::slim_senses::hostage_being_web_saved(s.main.get(), 0.0f));
  s.basic->set_target_entity(8, &hostage.a);
  // The hostage is targeted now but has no carry module.
  EXPECT_FALSE(slim::slim_senses::hostage_being_web_saved(s.main.get(), 0.0f));
  info_node* carry = hostage.a.core->add_inode(new kind_module(15));
  ASSERT_NE(carry, nullptr);
  // The module is present but its parameter is unset, so the default decides.
  EXPECT_FALSE(slim::slim_senses::hostage_being_web_saved(s.main.get(), 0.0f));
  carry->params().set_int(compute_string_hash("being_web_saved"), 1);
  EXPECT_TRUE(slim::slim_senses::hostage_being_web_saved(s.main.get(), 0.0f));
  // No base machine: no slim-run AI state either.
  EXPECT_FALSE(slim::slim_senses::in_slim_enabled_asg_state(s.main.get(), 0.0f));
}

}  // namespace
