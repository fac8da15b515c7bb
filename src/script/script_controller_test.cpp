/*
 * Checks the controller's life through its public functions: first that its constant and its
 * handle lead to the same object only while it exists, then that its controls and axes are made
 * and unmade in the right order. The order test swaps in services that log each call and address,
 * and turns the addresses back into array indexes.
 */
#include "script/script_controller.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "entity/handles/entity_handle.h"

namespace {

// The handle table must exist before a controller takes a handle and must outlast it, so teardown
// destroys the controller first. That call does nothing when the test already destroyed it.
class ScriptController : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  void TearDown() override {
    script_controller_destroy();
    entity_handle_table_free();
  }
};

TEST_F(ScriptController, ControllerOneNamesTheControllersHandleAndNothingElseDoes) {
  EXPECT_EQ(script_controller_resolve_constant("CONTROLLER_1"), 0u) << "no controller yet";
  script_controller_create();
  ASSERT_NE(g_script_controller, nullptr);
  const uint32_t handle = g_script_controller->handle;
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(script_controller_resolve_constant("CONTROLLER_1"), handle);
  EXPECT_EQ(script_controller_resolve_constant("controller_1"), handle);
  // The last name differs only by a trailing space, so a lookup that trimmed its input would fail
  // here.
  for (const char* other : {"NULL", "CONTROLLER_2", "", "CONTROLLER_1 "})
    EXPECT_EQ(script_controller_resolve_constant(other), 0u) << other;
  EXPECT_EQ(script_controller_resolve_constant(nullptr), 0u);
  keld_base* object = entity_from_handle(handle);
  ASSERT_EQ(object, g_script_controller);
  EXPECT_TRUE(object->is_script_controller());
  EXPECT_FALSE(object->is_script_instance_shadow());
  EXPECT_EQ(object->get_size(), sizeof(script_controller));
  // A second create keeps the one controller.
  script_controller_create();
  EXPECT_EQ(g_script_controller->handle, handle);
  // Gone, its handle names nothing.
  script_controller_destroy();
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  EXPECT_EQ(script_controller_resolve_constant("CONTROLLER_1"), 0u);
}

// What each input service was handed, in order.
std::vector<std::pair<char, const void*>> seen;

// 'c'/'a' made, 'C'/'A' unmade, with the control's or axis's index.
std::vector<std::pair<char, int>> indexed(const script_controller* c) {
  // The case of the letter picks make or unmake, the letter itself picks the array to measure
  // from. A control logged 152 bytes past the first gives 152 / 76 = 2.
  std::vector<std::pair<char, int>> out;
  for (auto [what, at] : seen) {
    const bool control = what == 'c' || what == 'C';
    const auto* p = static_cast<const uint8_t*>(at);
    const auto* first = control ? reinterpret_cast<const uint8_t*>(c->controls) : reinterpret_cast<const uint8_t*>(c->axes);
    const size_t size = control ? sizeof(script_controller_control) : sizeof(script_controller_axis);
    out.push_back({what, static_cast<int>((p - first) / size)});
  }
  return out;
}

TEST_F(ScriptController, AFreshControllerIsUnboundAndMakesItsControlsInOrderAndUnmakesThemInReverse) {
  // Starts from a copy of the current services, so those not replaced below keep their behaviour.
  script_hero_services s = script_hero();
  s.construct_control = [](script_controller_control* c) { seen.push_back({'c', c}); };
  s.construct_axis = [](script_controller_axis* a) { seen.push_back({'a', a}); };
  s.destroy_control = [](script_controller_control* c) { seen.push_back({'C', c}); };
  s.destroy_axis = [](script_controller_axis* a) { seen.push_back({'A', a}); };
  // Installed before the create and still in scope at the destroy, so both runs of calls reach the
  // recorders.
  scoped_install<script_hero_services> input(script_hero, s);
  seen.clear();
  script_controller_create();
  script_controller* c = g_script_controller;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->initialised, 0);
  EXPECT_EQ(c->device_index, script_controller::unbound_device);
  std::vector<std::pair<char, int>> made;
  for (int i = 0; i < 25; ++i) made.push_back({'c', i});
  for (int i = 0; i < 4; ++i) made.push_back({'a', i});
  EXPECT_EQ(indexed(c), made);
  // Drops the 29 make records, leaving the next comparison with the unmake calls alone.
  seen.clear();
  // Mapped by address only: nothing is read from the freed object.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(c);
  script_controller_destroy();
  std::vector<std::pair<char, int>> unmade;
  for (int i = 3; i >= 0; --i) unmade.push_back({'A', i});
  for (int i = 24; i >= 0; --i) unmade.push_back({'C', i});
  // The old address serves only to compute where the arrays began.
  EXPECT_EQ(indexed(reinterpret_cast<const script_controller*>(base)), unmade);
}

}  // namespace
