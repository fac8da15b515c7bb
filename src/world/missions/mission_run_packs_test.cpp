/*
 * Runs mission_manager against packs that are written to disk and streamed in, with the kit's
 * scripts in a script machine behind them. SetUp builds the packs and the table of contents,
 * starts the resource system, fills the script machine and puts the manager straight into a
 * mission. A test then brings a pack in through load() and calls the manager step that depends on
 * it. The results are read back from script variables, from the manager's records and from what
 * the script manager still holds loaded.
 */
#include "world/missions/mission_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/missions/mission_pack_kit.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_partition.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

// A district's script: its header object says version 5 with a countdown of
// 4 seconds, and the district's data function records 5.
const char* const district_script = R"asm(
executable _d_one
native record 0 2
object internal_generated_script_header size=12 singleton
function internal_generated_script_header() args=4 ctor
  push.1 num 5.0
  push.1 local -8
  pop_store.1 member 0
  push.1 num 4.0
  push.1 local -8
  pop_store.1 member 4
  return
function d_one_init_all_data() args=4
  push.1 num 5.0
  call_native native record
  return
)asm";

// The mission packs of the kit in partition 3, the level's scripts in
// partition 6 and a district's pack beside them; the script machine answers
// for the executables the packs hold.
class MissionPacks : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    entity_handle_table_init();
    event_registry_setup();
    // Both registries are reached through a static instance, so records left by an earlier test
    // would show up here if they were not destroyed first.
    mission_objective_registry::destroy();
    mission_progression_registry::destroy();
    add_mission_kit_packs(root_);
    pack_writer level;
    add_mission_kit_level_scripts(level);
    root_.add_pack("kit_level", level.build(), 6);
    pack_writer district;
    // The pack is called d_one but its script _d_one: the manager puts an underscore before the
    // district's name to find the executable.
    district.add("_d_one.PCSX", 9, script_assemble_image(district_script));
    root_.add_pack("d_one", district.build(), 3);
    toc_layout layout;
    // One layout covers the three partitions, and the pool size is computed from that same layout,
    // so the two cannot disagree. Both must be in the table before write_toc, because the resource
    // system starts from what was written.
    for (uint32_t i : {3u, 6u, 10u}) layout.partitions[i] = {0, {0x20000, 0}, 3};
    root_.toc.layouts.push_back(layout);
    root_.toc.pool_size[0] = layout_pool_size(layout);
    ASSERT_TRUE(root_.write_toc());
    resource_system_start();

    // The old library goes before the new machine is made, so that no executable of an earlier
    // test answers for a name used here.
    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    machine->game_vars = mission_kit_game_vars();
    machine->shared_vars = mission_kit_shared_vars();
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->add_image("m_test", mission_kit_script_image("m_test", true), &error), nullptr) << error;
    ASSERT_NE(machine->add(mission_kit_init_gv_source(), &error), nullptr) << error;
    ASSERT_NE(machine->add(mission_kit_init_sv_source(), &error), nullptr) << error;
    ASSERT_NE(machine->add(district_script, &error), nullptr) << error;
    // No launch is played: state, name and index are set by hand. The state matters, because the
    // end of a mission has an effect only while the manager is in one.
    mm.state = ms_in_mission;
    mm.running.name = mString("m_test");
    mm.running.script_index = 120;
  }
  void TearDown() override {
    machine.reset();
    destroy_script_library();
    mission_objective_registry::destroy();
    mission_progression_registry::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
    system_test::TearDown();
  }
  // The pack read into slot `index` of the partition.
  worldly_pack_slot* load(const char* name, uint32_t partition, int32_t index) {
    // Null means that the partition does not exist, that the streamer refused the request, or that
    // the streaming did not settle. The slot is looked up by the hash of the name, so a different
    // pack in that slot is not taken for this one.
    resource_partition* p = resource_partition_get(partition);
    if (p == nullptr || !p->streamer.queue_request(name, index)) return nullptr;
    if (!pump_until_settled(partition)) return nullptr;
    return p->find_loaded_slot(compute_string_hash(name));
  }
  // The lookup gives the address of the variable's storage, which is read as a float at once, so
  // the name must be a declared variable.
  float game_var(const char* name) { return *reinterpret_cast<float*>(g_script_manager->find_game_var(name)); }
  float shared_var(const char* name) { return *reinterpret_cast<float*>(g_script_manager->find_shared_var(name)); }

  std::unique_ptr<script_machine> machine;
  mission_manager mm;
};

// A launch can ask before the pack has arrived: the answer is false and the running record stays
// without an executable, so the same call can be made again later. A suspend count of 0 means that
// the mission's threads are free to run.
TEST_F(MissionPacks, TheMissionsExecutableLoadsFromItsPackOnceThePackIsIn) {
  EXPECT_FALSE(mm.launch_load_executable()) << "the pack is not in yet";
  EXPECT_EQ(mm.running.executable, nullptr);
  ASSERT_NE(load("m_test", 3, 0), nullptr);
  ASSERT_TRUE(mm.launch_load_executable());
  EXPECT_EQ(mm.running.executable, machine->executable("m_test"));
  EXPECT_EQ(mm.running.executable->suspend_count, 0);
}

// The level pack must be in first, since it holds init_gv and init_sv. One reset runs both, which
// shows in one variable of each kind, and neither executable stays loaded afterwards.
TEST_F(MissionPacks, ResettingTheGameVariablesRunsTheLevelsSetUpExecutablesOnceAndUnloadsThem) {
  ASSERT_NE(load("kit_level", 6, 0), nullptr);
  ASSERT_EQ(game_var("gv_game_days"), 0.0f);
  mm.reset_game_vars();
  EXPECT_EQ(game_var("gv_game_days"), mission_kit_initial_days);
  EXPECT_EQ(shared_var("g_music_in_mission"), 1.0f);
  EXPECT_FALSE(g_script_manager->is_loaded(machine->key("init_gv")));
  EXPECT_FALSE(g_script_manager->is_loaded(machine->key("init_sv")));
  EXPECT_EQ(mm.flags & mf_mission_ended, static_cast<uint32_t>(mf_mission_ended)) << "ended silently";
}

TEST_F(MissionPacks, ADistrictsScriptRunsWhileTheDistrictIsLoaded) {
  worldly_pack_slot* slot = load("d_one", 3, 1);
  ASSERT_NE(slot, nullptr);
  // A made-up address is enough, because the district serves only as the key by which its record
  // is found again.
  region* district = reinterpret_cast<region*>(static_cast<uintptr_t>(0x4000));
  mm.side_script_loaded("d_one", district, slot);
  ASSERT_EQ(mm.side_script_count, 1);
  const side_script_record& r = mm.side_scripts[0];
  EXPECT_EQ(r.executable, machine->executable("_d_one"));
  // The header's constructor stores 4.0 at member 4, and that value becomes the countdown in place
  // of the manager's own default.
  EXPECT_EQ(r.countdown, 4);
  EXPECT_EQ(script_test_recorded_numbers(), std::vector<float>{5.0f}) << "version 5 runs its data function";
  // Four runs take the countdown from 4 to 0. The fifth must leave it at 0 and not step to -1.
  for (int second = 0; second < 4; ++second) mm.run_side_scripts();
  EXPECT_EQ(mm.side_scripts[0].countdown, 0);
  mm.run_side_scripts();
  EXPECT_EQ(mm.side_scripts[0].countdown, 0);
  mm.side_script_unloaded(district, slot);
  EXPECT_EQ(mm.side_script_count, 0);
  EXPECT_FALSE(g_script_manager->is_loaded(machine->key("_d_one")));
}

}  // namespace
