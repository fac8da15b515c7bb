// Shared by the game's tests: an app on the driven game clock, the engine's
// call records, and small entities and interfaces to stand for the hero.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "app/app.h"
#include "app/demo/drives/demo_front_end.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"

namespace game_test {

// The engine channel's records since the last clear, "call" or "call args".
inline std::vector<std::string> engine_calls() {
  std::vector<std::string> calls;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel != "engine") continue;
    calls.push_back(r.args.empty() ? r.call : r.call + " " + r.args);
  }
  return calls;
}

// Only the records whose call is one of `names`, in order.
inline std::vector<std::string> calls_named(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel != "engine") continue;
    for (const std::string& n : names)
      if (r.call == n) out.push_back(r.args.empty() ? r.call : r.call + " " + r.args);
  }
  return out;
}

inline bool has_call(const std::string& call) {
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == call) return true;
  return false;
}

inline std::string step(const char* name, float dt) { return std::string(name) + " " + stub_arg(dt); }

// An interface of a given type and nothing else.
class typed_interface : public generic_interface {
 public:
  explicit typed_interface(uint32_t type) : type_id(type) {}
  uint32_t get_class_hash() const override { return mash_name_hash("game_test_interface"); }
  uint32_t get_size() const override { return sizeof(typed_interface); }
  const char* get_name() const override { return "game_test"; }
  uint32_t get_type_id() const override { return type_id; }
  uint32_t get_owner_level() const override { return 2; }
  uint32_t type_id;
};

// Gives the entity an interface of that type.
inline void give_interface(entity_base* e, uint32_t type) {
  static uint32_t pending_type = 0;
  pending_type = type;
  interface_table_get_or_create(e, type, [] { return static_cast<generic_interface*>(new typed_interface(pending_type)); });
}

// What every app test stands on: the driven game clock, the entity handle
// table, pack mode off, the frame trace on and the call log cleared. The app
// is made by make_app(); whatever app is left is deleted after the test.
class app_environment_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::game_clock_set_driven(true, 1000000000);
    entity_handle_table_init();
    pack_mode = false;
    platform::call_log_clear();
    // The front end holds the world load until start and "new game" are
    // pressed; these tests pass it as the headless run does.
    demo_front_end_drive_enable(true);
  }
  void TearDown() override {
    demo_front_end_drive_enable(false);
    delete g_app;
    g_app = nullptr;
    entity_handle_table_free();
    platform::game_clock_set_driven(false);
  }
  void make_app() {
    app_create();
    ASSERT_NE(g_app, nullptr);
  }
  // One application tick after `ms` of game time.
  void tick(double ms) {
    platform::game_clock_advance_ms(ms);
    g_app->tick();
  }

 private:
  frame_trace_scope frame_trace_;
};

// An app built on the driven clock, its call log cleared; torn down after.
class app_fixture : public app_environment_fixture {
 protected:
  void SetUp() override {
    app_environment_fixture::SetUp();
    make_app();
    ASSERT_NE(g_game, nullptr);
    platform::call_log_clear();
  }
};

}  // namespace game_test
