#pragma once
// Shared by the AI frame's tests: a module that records what the passes
// give it, flag sets standing in for the basic module's, and a fixture with
// the entity world, the crowd kit's region and the frame's globals reset.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_job_types.h"
#include "ai/framework/ai_schedulers.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "core/jobs/job_section.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/crowd_kit/crowd_kit.h"
#include "render/entity_draw/camera_render_globals.h"
#include "resources/classes/mash_name_hash.h"

namespace ai_frame_test {

// Module callbacks that ran inside an open parallel batch (a job section).
inline std::atomic<uint32_t> callbacks_in_parallel{0};

// A module of a kind's class: it asks for both passes and keeps its own
// count of frames and the sum of its time steps (only its own data, so its
// jobs may run side by side).
class recording_module : public info_node {
 public:
  recording_module(const char* class_name, bool as_job = true, bool wants = true)
      : hash(mash_name_hash(class_name)), job(as_job), want(wants) {}
  uint32_t get_class_hash() const override { return hash; }
  bool registers_for_pass(uint32_t pass) const override { return pass < 2; }
  bool wants_frame(uint32_t) const override { return want; }
  bool may_run_as_job() const override { return job; }
  void frame_advance(float dt) override {
    if (!jq_no_section_open()) ++callbacks_in_parallel;
    ++frames;
    dt_sum += dt;
    last_dt = dt;
    if (on_frame) on_frame(this);
  }
  void post_frame_advance(float dt) override {
    ++post_frames;
    last_post_dt = dt;
  }
  uint32_t hash;
  bool job;
  bool want;
  uint32_t frames = 0;
  uint32_t post_frames = 0;
  double dt_sum = 0.0;
  float last_dt = 0.0f;
  float last_post_dt = 0.0f;
  std::function<void(recording_module*)> on_frame;
};

// The basic module's flag sets of the cores listed in `with_basic`.
inline std::map<ai_core*, ai_flag_set>& flag_sets() {
  static std::map<ai_core*, ai_flag_set> sets;
  return sets;
}
inline std::set<ai_core*>& with_basic() {
  static std::set<ai_core*> cores;
  return cores;
}
inline ai_flag_set* test_flags(ai_core* core) {
  return with_basic().count(core) != 0 ? &flag_sets()[core] : nullptr;
}
// A basic module (that runs in no pass) whose flags are the test's.
inline void give_basic(ai_core* core) {
  with_basic().insert(core);
  core->add_inode(new recording_module("ai_basic_inode", true, false));
}
inline int32_t flag(const char* name) {
  return ai_flag_dictionary::instance()->find(compute_string_hash(name), true);
}
inline bool get_flag(ai_core* core, const char* name) {
  ai_flag_set* f = test_flags(core);
  return f != nullptr && f->get(flag(name));
}
inline void set_flag(ai_core* core, const char* name, bool on) {
  if (ai_flag_set* f = test_flags(core)) f->set(flag(name), on);
}

class frame_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    install_actor_ai_services();
    ai_set_basic_flags_lookup(test_flags);
    ai_team_relations_init();
    camera_globals_reset();
    ai_strategy_queue().entries.clear();
    ai_tactics_queue().entries.clear();
  }
  void TearDown() override {
    crowd.reset();
    ai_strategy_queue().entries.clear();
    ai_tactics_queue().entries.clear();
    ai_team_lists().rebuild();
    ai_set_basic_flags_lookup(nullptr);
    ai_set_hero_core_lookup(nullptr);
    flag_sets().clear();
    with_basic().clear();
    actor_ai.reset();
    interfaces_ai.reset();
    interfaces_game.reset();
    entity_test::world_fixture::TearDown();
  }
  crowd_kit& make(crowd_kit_options o) {
    crowd = make_crowd(o);
    EXPECT_TRUE(crowd->ok());
    return *crowd;
  }
  test_district home;
  std::unique_ptr<crowd_kit> crowd;
};

}  // namespace ai_frame_test
