// An assembled script makes, changes and removes entity trackers frame
// after frame on a script thread while the main thread runs the tracker
// table's frame and places the trackers on screen: no tracker is lost or
// doubled, the script's own are gone once its instance ends, and the
// trackers the main thread keeps are untouched.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_machine.h"
#include "natives/hud/entity_tracker_natives.h"
#include "script/calls/script_calls.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"

namespace {

// CHURNED and REPLACED stand for the two entities' handles. Member 4: the
// churned entity's tracker; 8: rounds done; 16: the tracker the script keeps
// replacing.
constexpr const char* churn_source = R"asm(
executable tracker_churn
object churn global size=20
function churn() args=4 ctor
  return
function go() args=4
loop:
  push.1 word CHURNED
  call_named create_entity_tracker__entity
  pop_store.1 objvar churn 4
  push.1 objvar churn 4
  push.1 num 1.0
  call_named entity_tracker__set_poi_active__num
  push.1 objvar churn 4
  push.1 num 4.0
  call_named entity_tracker__set_poi_icon__num
  push.1 word REPLACED
  call_named create_entity_tracker__entity
  pop_store.1 objvar churn 16
  push.1 word REPLACED
  call_named create_entity_tracker__entity
  pop_store.1 objvar churn 16
  yield
  push.1 objvar churn 4
  push.1 num 30.0
  call_named entity_tracker__set_wpt_widget_inner_ring_radius__num
  push.1 objvar churn 4
  call_named destroy_entity_tracker__entity_tracker
  push.1 objvar churn 8
  push.1 num 1.0
  add
  pop_store.1 objvar churn 8
  yield
  jump @loop
globals churn
)asm";

// The order of setup and teardown matters here: the world comes before the front end that owns the
// tracker table, and both stay up until the script machine is gone. The script works on two
// entities the main thread leaves alone, while the main thread's own thirty trackers are the ones
// that must not change.
TEST(TrackerScriptHarness, AScriptChurnsTrackersWhileTheMainThreadUpdatesThem) {
  entity_test::world_start();
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  entity_tracker_table* table = g_fe_manager->ui->entity_trackers;
  ASSERT_NE(table, nullptr);

  // Held by pointer so that an entity keeps its address while the vector grows; the trackers refer
  // to the entities by handle, so they stay alive for the whole test.
  std::vector<std::unique_ptr<entity>> things;
  auto thing = [&](float x) {
    things.push_back(std::make_unique<entity>(string_hash("churned"), 0u));
    things.back()->set_abs_position(vector3d(x, 0.0f, 20.0f));
    return things.back()->handle;
  };
  // Thirty entities at x = 5 to 34, each with one active tracker whose handle is checked again
  // after the run.
  std::vector<uint32_t> kept;
  for (int i = 0; i < 30; ++i) {
    const uint32_t h = table->create_tracker(thing(5.0f + i), nullptr);
    table->lookup(h)->set_poi_active(true);
    kept.push_back(h);
  }
  const uint32_t churned = thing(-5.0f), replaced = thing(-9.0f);

  destroy_script_library();
  // Each installed factory is read before the test's own replaces it, so the loop at the end can
  // put back what stood there.
  std::vector<std::pair<std::string, script_native_factory>> before;
  for (const script_core_native& n : entity_tracker_natives()) {
    before.emplace_back(n.name, script_native_installed(n.name));
    script_native_install(n.name, n.make);
  }
  install_entity_tracker_release_hook();
  constexpr float rounds = 150.0f;
  {
    auto machine = std::make_unique<script_machine>();
    register_script_library();
    machine->load_master_vars();
    std::string error;
    std::string source = churn_source;
    // Each placeholder becomes the handle in decimal, so a handle of 17 gives "push.1 word 17".
    // The search restarts from the front after a replacement and ends because digits can't contain
    // the name; it is case-sensitive, so tracker_churn stays whole.
    for (auto [name, handle] : {std::pair<std::string, uint32_t>{"CHURNED", churned}, {"REPLACED", replaced}})
      for (size_t at; (at = source.find(name)) != std::string::npos;) source.replace(at, name.size(), std::to_string(handle));
    ASSERT_NE(machine->load_source(source, &error), nullptr) << error;
    script_object* object = script_find_object(string_hash("churn").value, "tracker_churn");
    ASSERT_NE(object, nullptr);
    script_instance* instance = object->global_instance;
    script_set_global_object(object, instance);
    ASSERT_NE(machine->start(instance, "go()"), nullptr);

    std::atomic<bool> done{false};
    std::thread script([&] {
      float count = 0.0f;
      // The script raises its counter after destroying the churned tracker and just before the
      // round's second yield. When 150 is read here, the script therefore stands between rounds,
      // with no churned tracker left and one replacement alive.
      while (count < rounds) {
        script_machine::frames(1);
        std::memcpy(&count, instance->member(8, 4), 4);
      }
      done = true;
    });
    // The number of table updates is not fixed: they run without a pause for as long as the script
    // thread works, so they fall at arbitrary points of its rounds.
    while (!done) {
      table->update(1.0f / 30.0f, vector3d(0.0f, 0.0f, 0.0f));
      table->place_on_screen();
    }
    // From here on only the main thread touches the table and the instance's members, so the
    // checks below read settled values.
    script.join();

    for (uint32_t h : kept) EXPECT_NE(table->lookup(h), nullptr) << "a kept tracker is never lost";
    EXPECT_EQ(table->find_by_entity(churned), 0u) << "the churned tracker was removed at the end of its round";
    const uint32_t last = table->find_by_entity(replaced);
    ASSERT_NE(last, 0u);
    uint32_t script_kept = 0;
    std::memcpy(&script_kept, instance->member(16, 4), 4);
    EXPECT_EQ(last, script_kept) << "the script holds the handle of the last replacement";
    EXPECT_EQ(table->count(), 31) << "the kept ones and the last replacement";
    // A failed insert means the same tracker was visited twice; comparing the sizes also catches
    // an entity entry left behind without a tracker of its own.
    std::set<entity_tracker*> seen;
    table->for_each([&](uint32_t, entity_tracker& t) { EXPECT_TRUE(seen.insert(&t).second) << "no tracker twice"; });
    EXPECT_EQ(table->entity_map.size(), seen.size());

    // The instance ends with the machine and library, so neither it nor the object may be used
    // afterwards; the table belongs to the front end and can still be asked.
    script_clear_global_object();
    machine.reset();
    destroy_script_library();
    EXPECT_EQ(table->lookup(last), nullptr) << "the script's tracker went with its instance";
    EXPECT_EQ(table->count(), 30);
  }
  // The hook stays in until the machine and library are gone, as the script's last tracker is
  // released during their teardown.
  remove_entity_tracker_release_hook();
  for (const auto& [name, factory] : before) script_native_install(name.c_str(), factory);

  delete g_fe_manager;
  g_fe_manager = nullptr;
  // The entities go after the front end and its trackers, but before the world they were made in
  // stops.
  things.clear();
  entity_test::world_stop();
}

}  // namespace
