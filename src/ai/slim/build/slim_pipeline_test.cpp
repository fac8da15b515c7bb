// The behaviour files of a "game" pack, end to end: listed, parsed, built
// with the real builder, registered, the table dropped and the machines
// prepared, then run under an actor's controller.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/build/slim_builder_driver.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/slim_system.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/slim_text_services.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "common/game_clock.h"
#include "core/base/service_table.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ai_data/slim/slim_minimal_set.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class SlimPipeline : public slim_test::slim_world {
 protected:
  void SetUp() override {
    slim_test::slim_world::SetUp();
    slim::slim_manager::destroy();  // made again by the start after the load
    slim::forget_loaded_machines();
    platform::game_clock_set_driven(true, 1000000000);
    resource_handler_table_reset();
    slim_text_fill_resource_services(services_);
    handlers_.emplace(resource_handler, services_);
    install_slim_predeclared_vocabulary();
    install_slim_builder_driver();
    slim::parser::install_real_builder();
  }
  void TearDown() override {
    set_slim_builder_factory(nullptr);
    set_slim_machine_builder(nullptr);
    symbol_table::destroy();
    symbol_table::set_predeclared({});
    handlers_.reset();
    resource_handler_table_reset();
    platform::game_clock_set_driven(false);
    slim::forget_loaded_machines();
    slim::slim_manager::destroy();
    slim_release_built_objects();
    slim_test::slim_world::TearDown();
  }

  // The main package load of the set: the table exists while the pack's
  // lists are handled and goes when they are done.
  void load_minimal_set() {
    symbol_table& table = symbol_table::create();
    pack_writer w;
    for (const slim_minimal_file& f : slim_minimal_set()) w.add(f.name.c_str(), f.resource_type, bytes(f.text));
    pack_test::loaded_pack pack(w);
    pack.slot.name = "game";
    resource_context_scope scope(&pack.slot);
    EXPECT_FALSE(pack.slot.load_step(nullptr));
    for (const std::string& name : slim_minimal_load_order()) files_registered.push_back(table.is_file_registered(name));
    types_registered = table.is_file_registered("slim_test_types");
    symbol_table::destroy();
    slim_system_start();
  }

  static std::vector<std::string> loaded_machine_names() {
    std::vector<std::string> names;
    for (const std::string& name : slim_minimal_load_order())
      if (slim::find_machine_by_name(name.c_str()) != nullptr) names.push_back(name);
    return names;
  }

  resource_handler_services services_ = {};
  std::optional<scoped_install<resource_handler_services>> handlers_;
  debug_capture capture;
  std::vector<bool> files_registered;
  bool types_registered = false;
};

TEST_F(SlimPipeline, TheMinimalSetLoadsBuildsAndIsPreparedOnce) {
  load_minimal_set();
  // The force-included types declare every name a class default uses.
  EXPECT_FALSE(capture.contains("SLIM015"));
  EXPECT_TRUE(types_registered);
  for (bool registered : files_registered) EXPECT_TRUE(registered);

  // Every machine in the loaded-machine list once, in load order.
  std::vector<std::string> order;
  for (const std::string& name : slim_minimal_load_order()) order.push_back(name);
  EXPECT_EQ(loaded_machine_names(), order);
  slim::slim_machine* first = slim::find_machine_by_name(order.front().c_str());
  size_t chained = 0;
  for (slim::slim_machine* m = first; m != nullptr; m = m->next) {
    ASSERT_LT(chained, order.size());
    EXPECT_STREQ(m->name.c_str(), order[chained].c_str());
    EXPECT_TRUE(m->prepared);
    ++chained;
  }
  EXPECT_EQ(chained, order.size());

  // The class defaults read the force-included enumerations: a state's
  // graph type, and a cast literal truncated as the processor does.
  slim::slim_machine* runtime = slim::find_machine_by_name("test_runtime");
  ASSERT_NE(runtime, nullptr);
  slim::slim_state* done = nullptr;
  slim::slim_skip_rules_command* huge = nullptr;
  slim::slim_run_submachine_command* guard = nullptr;
  for (slim::slim_base** p = runtime->members; *p != nullptr; ++p) {
    if ((*p)->name == "done") done = static_cast<slim::slim_state*>(*p);
    if ((*p)->name == "huge") huge = static_cast<slim::slim_skip_rules_command*>(*p);
    if ((*p)->name == "guard") guard = static_cast<slim::slim_run_submachine_command*>(*p);
  }
  ASSERT_NE(done, nullptr);
  ASSERT_NE(huge, nullptr);
  ASSERT_NE(guard, nullptr);
  EXPECT_EQ(done->asg_type, slim::ASG_STATE_TYPE_BIPED_IDLE);
  EXPECT_EQ(huge->count, INT_MIN);
  // The sub-machine comes from a file loaded after its command's.
  EXPECT_EQ(guard->machine, slim::find_machine_by_name("test_guard"));

  // Preparing again changes nothing.
  const size_t rules = runtime->owned_rules.size();
  slim_system_start();
  slim::prepare_all_machines();
  EXPECT_EQ(runtime->owned_rules.size(), rules);
}

// Each damaged text gives its diagnostic; its machine keeps what was built
// before the fault, and every other machine loads.
TEST_F(SlimPipeline, EachDamagedTextIsReportedAndTheRestLoads) {
  load_minimal_set();
  for (const slim_negative_text& n : slim_negative_texts) {
    EXPECT_TRUE(capture.contains(n.fault)) << n.file;
    slim::slim_machine* m = slim::find_machine_by_name(n.machine);
    ASSERT_NE(m, nullptr) << n.machine;
    ASSERT_NE(m->members[0], nullptr) << n.machine;
    EXPECT_STREQ(m->members[0]->name.c_str(), "idle") << n.machine;
    EXPECT_EQ(m->members[1], nullptr) << n.machine;
  }
  EXPECT_EQ(loaded_machine_names().size(), slim_minimal_load_order().size());
}

// The guard runs under an actor's main controller from its first state,
// goes to "alert" on its flag "currently_alerted" and back when it clears.
TEST_F(SlimPipeline, TheGuardRunsUnderAnActorController) {
  load_minimal_set();
  slim::slim_machine* guard = slim::find_machine_by_name("test_guard");
  ASSERT_NE(guard, nullptr);
  slim_test::slim_actor actor("guard");
  actor.main->set_machine(guard);
  actor.main->step(0.1f, 0);
  actor.main->frame_update(0.1f);
  ASSERT_NE(actor.main->current_state, nullptr);
  EXPECT_STREQ(actor.main->current_state->name.c_str(), "idle");
  next_frame();
  actor.main->step(0.1f, 0);
  EXPECT_STREQ(actor.main->current_state->name.c_str(), "idle");

  const int32_t alerted = ai_flag_dictionary::instance()->find(compute_string_hash("currently_alerted"));
  ASSERT_GE(alerted, 0);
  // The rule search of a frame update picks the next state; the next step
  // enters it.
  auto frame = [&]() {
    next_frame();
    actor.main->frame_update(0.1f);
    actor.main->step(0.1f, 0);
  };
  actor.basic->set_flag(alerted, true);
  frame();
  EXPECT_STREQ(actor.main->current_state->name.c_str(), "alert");
  actor.basic->set_flag(alerted, false);
  frame();
  EXPECT_STREQ(actor.main->current_state->name.c_str(), "idle");
}

}  // namespace
