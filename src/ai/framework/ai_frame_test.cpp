#include "ai/framework/ai_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/core/info_node.h"
#include "ai/core/module_passes.h"
#include "core/strings/string_hash.h"

namespace {

std::vector<std::string>* ran = nullptr;

// A module that stands in both passes and says whether it wants a frame.
class pass_module : public info_node {
 public:
  pass_module(const char* name, uint32_t k, bool wants, bool all = false) : name(name), wants(wants), all(all) {
    kind = k;
  }
  bool registers_for_pass(uint32_t pass) const override { return pass < 2; }
  bool wants_frame(uint32_t) const override { return wants; }
  bool all_want_frame(uint32_t) const override { return all; }
  void frame_advance(float dt) override {
    ran->push_back(name + " frame");
    last_dt = dt;
  }
  void post_frame_advance(float) override { ran->push_back(name + " post"); }
  std::string name;
  bool wants;
  bool all;
  float last_dt = 0.0f;
};

class AiModulePass : public ::testing::Test {
 protected:
  void SetUp() override { ran = &log; }
  void TearDown() override { ran = nullptr; }
  std::vector<std::string> log;
};

TEST_F(AiModulePass, RunsTheModulesThatWantItListByListAndSkipsSuspendedOwners) {
  ai_core awake, asleep;
  asleep.flags |= ai_core_flags::suspended;
  pass_module a("a", 10, true), b("b", 3, true), c("c", 10, false), d("d", 10, true);
  a.set_owner(&awake);
  b.set_owner(&awake);
  c.set_owner(&awake);
  d.set_owner(&asleep);
  for (pass_module* m : {&a, &b, &c, &d}) m->register_frame_lists();

  ai_module_pass(0.5f, module_frame_pass);
  // Kind 10's list came first; c does not want a frame, d's owner sleeps.
  EXPECT_EQ(log, (std::vector<std::string>{"a frame", "b frame"}));
  // Without a clock the world's time factors are 1: the frame's own step.
  EXPECT_FLOAT_EQ(a.last_dt, 0.5f);

  log.clear();
  ai_module_pass(0.5f, module_post_frame_pass);
  EXPECT_EQ(log, (std::vector<std::string>{"a post", "b post"}));
  for (pass_module* m : {&a, &b, &c, &d}) m->unregister_frame_lists();
}

TEST_F(AiModulePass, AListWhoseFirstModuleSpeaksForAllRunsEveryModule) {
  pass_module first("first", 10, false, true), quiet("quiet", 10, false);
  first.register_frame_lists();
  quiet.register_frame_lists();
  ai_module_pass(0.1f, module_frame_pass);
  EXPECT_EQ(log, (std::vector<std::string>{"first frame", "quiet frame"}));
  first.unregister_frame_lists();
  quiet.unregister_frame_lists();
  log.clear();
  // No set left: nothing runs.
  ai_module_pass(0.1f, module_frame_pass);
  EXPECT_TRUE(log.empty());
}

}  // namespace
