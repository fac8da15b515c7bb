/*
 * Checks the header natives at three levels: constant answers, the set-up call without a district
 * instance, and the set-up call on a small world built in memory. The last test compiles a header
 * image and a district script, places them in a mission manager by hand and lets the native find
 * the instance and start its function. One name, hd, ties the header to the district instance
 * throughout.
 */
#include "natives/missions/progress/mission_header_natives.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/strings/string_hash.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "natives/native_call_test_support.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "world/missions/mission_header.h"
#include "world/missions/mission_manager.h"

namespace {

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(mission_header_natives(), name, args);
}

}  // namespace

TEST(MissionHeaderNatives, HeaderQueriesAnswerTheirDefaults) {
  const struct {
    const char* name;
    std::initializer_list<uint32_t> args;
    std::vector<float> result;
  } cases[] = {
      {"slf__is_mission_eligible__entity__t", {7}, {0.0f}},
      {"slf__get_mission_index__entity__t", {7}, {-1.0f}},
      {"slf__mission_icon_punched__entity__t", {7}, {0.0f}},
      {"slf__get_mission_caption_index__entity__t", {7}, {-1.0f}},
      {"slf__set_mission_meta_text__widget_3d__entity__num__t", {1, 7, float_word(3)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> out = call(c.name, c.args);
    ASSERT_EQ(out.size(), c.result.size());
    // The answers are compared as floats; the entry without a result has no words and skips this
    // loop.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(word_float(out[i]), c.result[i]);
  }
}

// Without a district instance for the running mission the mission has
// ended; without a manager nothing changes.
TEST(MissionHeaderNatives, SetupWithoutADistrictInstanceEndsTheMission) {
  const char* name = "slf__setup_mission_instance_parameters__mission_district_instance_base__t";
  ASSERT_EQ(g_mission_manager, nullptr);
  // With no manager there is no flag to set, so the false answer is all that can be checked.
  std::vector<uint32_t> out = call(name, {5});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(word_float(out[0]), 0.0f);

  auto m = std::make_unique<mission_manager>();
  g_mission_manager = m.get();
  m->state = ms_in_mission;
  out = call(name, {5});
  // The global is cleared before the first ASSERT, which would otherwise return with the pointer
  // still set to a manager about to be deleted.
  g_mission_manager = nullptr;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(word_float(out[0]), 0.0f);
  EXPECT_NE(m->flags & mf_mission_ended, 0u);
}

// With the running mission's district instance (its district script started
// by the flush), the function its first text names starts on it.
TEST(MissionHeaderNatives, SetupStartsTheDistrictInstancesFunction) {
  script_machine machine;
  machine.load_master_vars();
  mission_world_def world;
  world.world = "nativeworld";
  // Both names are hd, the name that the district script below gives to its instance as well.
  mission_header_def h;
  h.instance_name = "hd";
  h.name = "hd";
  h.district_script = "district_a";
  world.headers = {h};
  std::string error;
  ASSERT_NE(machine.add_image("_nativeworld", mission_world_image(world, &error), &error), nullptr) << error;
  // The singleton's constructor creates the district instance with the name hd and the text setup,
  // which store_members puts into its first 4 bytes. That text is what the native reads. The setup
  // function yields before it returns, so that its thread can still be seen at the end of the
  // test.
  script_executable* district = machine.add(
      "executable district_a\n"
      "object mission_district_instance_base size=4\n"
      "function mission_district_instance_base(block) args=8 ctor\n  store_members 1\n  return\n"
      "function setup(mission_district_instance_base) args=8\n  yield\n  return\n"
      "object district_maker size=4 singleton\n"
      "function district_maker() args=4 ctor\n"
      "  push.1 str \"setup\"\n  push.1 str \"hd\"\n  push.1 object35 mission_district_instance_base\n"
      "  adjust_stack short -4\n  return\n",
      &error);
  ASSERT_NE(district, nullptr) << error;
  ASSERT_TRUE(machine.load("district_a"));

  auto m = std::make_unique<mission_manager>();
  // The manager takes the bare world name, though the image was added with a leading underscore.
  m->load_world_missions("nativeworld", nullptr);
  ASSERT_NE(m->world_executable, nullptr);
  m->state = ms_in_mission;
  // The running header has to be a real instance from the world's executable, because the native
  // passes it to find_district_instance.
  m->running.header =
      m->world_executable->find_instance(compute_string_hash(mission_header_class_name), compute_string_hash("hd"));
  // The district script is entered as a side script that is still waiting, with a countdown of 1.
  // Its instance comes into being only when the native's lookup runs such scripts up to date, so
  // this covers that step too.
  m->side_scripts[0].executable = district;
  m->side_scripts[0].key = string_hash("district_a");
  m->side_scripts[0].countdown = 1;
  m->side_script_count = 1;
  g_mission_manager = m.get();
  const std::vector<uint32_t> out = call("slf__setup_mission_instance_parameters__mission_district_instance_base__t", {5});
  g_mission_manager = nullptr;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(word_float(out[0]), 1.0f);
  EXPECT_EQ(m->flags & mf_mission_ended, 0u);
  // The instance is looked up again after the call, by class and name, to show that the thread
  // runs on this very object.
  script_instance* instance =
      district->find_instance(compute_string_hash(mission_district_class_name), compute_string_hash("hd"));
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->has_threads());
}
