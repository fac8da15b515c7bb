// The action processor's queue: ids, order, completion, suspension,
// cancelling, ownership, growth and release of its storage, the loaded
// module, and adds and cancels from other threads while frames run.

#include "ai/actions/ai_action_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ai/civilian/carry/carry_actions.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_block_test_support.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"

namespace {

using log_t = std::vector<std::string>;

// An action that logs what the processor does with it and answers its
// update as told.
struct logged_action : ai_action_nugget {
  logged_action(ai_core* owner, const char* id, log_t* log, const char* name)
      : ai_action_nugget(owner, string_hash(id)), log(log), name(name) {}
  ~logged_action() override { log->push_back(name + " deleted"); }
  int32_t update(float) override {
    log->push_back(name + " update");
    return answer;
  }
  void start() override {
    ai_action_nugget::start();
    log->push_back(name + " start");
    if (on_start) on_start();
  }
  void stop(bool interrupted) override {
    ai_action_nugget::stop(interrupted);
    log->push_back(name + (interrupted ? " cancelled" : " ended"));
  }
  void resume() override {
    ai_action_nugget::resume();
    log->push_back(name + " resume");
  }
  uint32_t get_class_hash() const override { return 0; }
  log_t* log;
  std::string name;
  int32_t answer = 0;
  std::function<void()> on_start;
};

ai_action_processor_inode* add_processor(ai_core& core) {
  return static_cast<ai_action_processor_inode*>(core.add_inode(new ai_action_processor_inode()));
}

TEST(AiActionNugget, AnEmptyIdTakesTheNextAutomaticIdAndAGivenOneIsKept) {
  ai_core other;
  put_down_obj_action a(nullptr, string_hash());
  put_down_obj_action b(&other, string_hash());
  put_down_obj_action named(nullptr, string_hash("carry"));
  EXPECT_EQ(named.id, string_hash("carry"));
  EXPECT_EQ(a.owned, 1);
  EXPECT_EQ(a.active, 0);
  EXPECT_NE(a.suspended, 0u) << "born suspended until its processor resumes it";
  // Other tests of the process have taken ids before: find a's number.
  uint32_t n = 0;
  for (uint32_t k = 1; k < 1000000 && n == 0; ++k)
    if (string_hash(("AUTO_ACTION_ID_" + std::to_string(k)).c_str()) == a.id) n = k;
  ASSERT_NE(n, 0u) << "a's id is an automatic one";
  EXPECT_EQ(b.id, string_hash(("AUTO_ACTION_ID_" + std::to_string(n + 1)).c_str())) << "whatever the owner";
}

TEST(AiActionProcessor, QueuesStartsUpdatesInOrderAndDropsWhatFinishes) {
  ai_core core;
  ai_action_processor_inode* p = add_processor(core);
  log_t log;
  EXPECT_FALSE(p->is_busy());
  EXPECT_FALSE(p->wants_frame(0));
  auto* a = new logged_action(&core, "a", &log, "a");
  auto* b = new logged_action(&core, "b", &log, "b");
  auto* c = new logged_action(&core, "c", &log, "c");
  b->answer = 1;
  string_hash id;
  p->add_action(&id, a);
  EXPECT_EQ(id, string_hash("a"));
  EXPECT_EQ(a->suspended, 0u) << "queueing resumes it";
  EXPECT_EQ(a->active, 1);
  p->add_action(nullptr, b);
  p->add_action(nullptr, c);
  p->add_action(nullptr, c);  // refused: once queued is enough
  p->add_action(nullptr, nullptr);
  EXPECT_EQ(log, (log_t{"a start", "a resume", "b start", "b resume", "c start", "c resume"}));
  EXPECT_TRUE(p->is_busy());
  EXPECT_TRUE(p->wants_frame(0));
  EXPECT_FALSE(p->wants_frame(1));
  ASSERT_EQ(p->queued().size(), 3u);

  // b finishes: it goes in the frame, and c is still updated after it.
  log.clear();
  p->frame_advance(0.1f);
  EXPECT_EQ(log, (log_t{"a update", "b update", "b ended", "b deleted", "c update"}));
  EXPECT_EQ(p->queued(), (std::vector<ai_action_nugget*>{a, c}));

  // Any answer but 1 keeps an action; a suspended one is passed over.
  log.clear();
  a->answer = 2;
  c->suspend();
  p->frame_advance(0.1f);
  p->frame_advance(0.1f);
  EXPECT_EQ(log, (log_t{"a update", "a update"}));
  EXPECT_TRUE(p->has_action(string_hash("c")));
  log.clear();
  c->resume();
  p->frame_advance(0.1f);
  EXPECT_EQ(log, (log_t{"c resume", "a update", "c update"}));

  // Cancelled by id, suspended or not; an id not queued changes nothing.
  log.clear();
  c->suspend();
  const string_hash cid("c"), none("none");
  EXPECT_TRUE(p->cancel_action(&cid, true));
  EXPECT_FALSE(p->cancel_action(&none, true));
  EXPECT_FALSE(p->cancel_action(nullptr, true));
  EXPECT_EQ(log, (log_t{"c cancelled", "c deleted"}));

  // An action its maker keeps is stopped but not deleted; with the last
  // action gone the queue itself goes.
  log.clear();
  a->owned = 0;
  a->answer = 1;
  p->frame_advance(0.1f);
  EXPECT_EQ(log, (log_t{"a update", "a ended"}));
  EXPECT_EQ(p->queue, nullptr);
  EXPECT_FALSE(p->is_busy());
  EXPECT_FALSE(p->wants_frame(0));
  EXPECT_EQ(a->active, 0);
  delete a;
}

// The frame walk may run on a worker while another job queues an action:
// until its start has run the action is still suspended, so the walk cannot
// update an action that was never started.
TEST(AiActionProcessor, AFrameDuringTheStartPassesTheNewActionOver) {
  ai_core core;
  ai_action_processor_inode* p = add_processor(core);
  log_t log;
  auto* a = new logged_action(&core, "a", &log, "a");
  a->answer = 1;
  a->on_start = [&] { p->frame_advance(0.1f); };
  p->add_action(nullptr, a);
  EXPECT_EQ(log, (log_t{"a start", "a resume"}));
  EXPECT_TRUE(p->holds(a));
  a->on_start = nullptr;
  p->frame_advance(0.1f);
  EXPECT_EQ(log, (log_t{"a start", "a resume", "a update", "a ended", "a deleted"}));
}

TEST(AiActionProcessor, TheQueueGrowsByEightAndIsFreedWhenEmptied) {
  ai_core core;
  ai_action_processor_inode* p = add_processor(core);
  log_t log;
  EXPECT_EQ(p->queue, nullptr);
  std::vector<logged_action*> made;
  for (int i = 0; i < 9; ++i) {
    made.push_back(new logged_action(&core, "", &log, "n"));
    p->add_action(nullptr, made.back());
    ASSERT_NE(p->queue, nullptr);
    EXPECT_EQ(p->queue->capacity, i < 8 ? 8u : 16u) << "after " << i + 1;
    EXPECT_EQ(p->queue->count, static_cast<uint32_t>(i + 1));
  }
  EXPECT_EQ(p->queue->in_place_extent, 0u);
  // Taken off from the front: each removal answers the place it emptied.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p->remove_action(0, false), 0u);
  EXPECT_EQ(p->queued(), (std::vector<ai_action_nugget*>{made[8]}));
  EXPECT_EQ(p->remove_action(5, false), 5u) << "past the end: nothing";
  p->remove_action(0, false);
  EXPECT_EQ(p->queue, nullptr);
  EXPECT_FALSE(p->is_busy());
  EXPECT_EQ(p->remove_action(0, false), 0u) << "no queue: nothing";
}

TEST(AiActionProcessor, CancellingASharedIdTakesTheFirstAndAReleaseStopsItsOwnCoresActions) {
  ai_core core, other;
  ai_action_processor_inode* p = add_processor(core);
  log_t log;
  auto* first = new logged_action(&core, "x", &log, "first");
  auto* second = new logged_action(&core, "x", &log, "second");
  auto* theirs = new logged_action(&other, "y", &log, "theirs");
  auto* kept = new logged_action(&core, "z", &log, "kept");
  kept->owned = 0;
  for (ai_action_nugget* a : {static_cast<ai_action_nugget*>(first), static_cast<ai_action_nugget*>(second),
                              static_cast<ai_action_nugget*>(theirs), static_cast<ai_action_nugget*>(kept)})
    p->add_action(nullptr, a);
  log.clear();
  const string_hash x("x");
  EXPECT_TRUE(p->cancel_action(&x, false));
  EXPECT_EQ(log, (log_t{"first ended", "first deleted"}));
  EXPECT_TRUE(p->holds(second));

  log.clear();
  p->release_members();
  EXPECT_EQ(log, (log_t{"second cancelled", "second deleted", "kept cancelled"}));
  EXPECT_EQ(p->queued(), (std::vector<ai_action_nugget*>{theirs}));
  // Another core's action stays until that core's actions are removed.
  log.clear();
  const uint32_t live = ai_action_nugget::live_count();
  delete kept;
  EXPECT_EQ(ai_action_nugget::live_count(), live - 1);
  p->remove_actions_of(&other, true);
  EXPECT_EQ(log, (log_t{"kept deleted", "theirs cancelled", "theirs deleted"}));
  EXPECT_FALSE(p->is_busy());
}

TEST(AiActionProcessor, AGoingModuleStopsAndDeletesEveryActionLeft) {
  log_t log;
  ai_core other;
  {
    ai_core core;
    ai_action_processor_inode* p = add_processor(core);
    p->add_action(nullptr, new logged_action(&core, "a", &log, "mine"));
    p->add_action(nullptr, new logged_action(&other, "b", &log, "theirs"));
    log.clear();
  }
  EXPECT_EQ(log, (log_t{"mine cancelled", "mine deleted", "theirs cancelled", "theirs deleted"}));
}

// A module read with a core's module block: the pack's bytes in its queue,
// spare and lock words are not taken for a queue or a held lock.
TEST(AiActionProcessor, ALoadedModuleStartsWithNoQueueAndAFreeLock) {
  bind_param_mash_classes();
  bind_ai_core_mash_classes();
  register_mash_classes();
  const ai_module_block block = ai_module_block_image({ai_action_processor_inode_desc(0xDDDDDDDDu)});
  ai_test::loaded_module_block image(block);
  ASSERT_TRUE(image.ok);
  info_node* node = image.node;
  ASSERT_TRUE(node->is_a(ai_action_processor_inode::mash_class_hash));
  auto* p = static_cast<ai_action_processor_inode*>(node);
  EXPECT_EQ(p->get_kind(), 0u);
  EXPECT_EQ(p->queue, nullptr);
  EXPECT_EQ(p->queue_lock.count, 0u);
  EXPECT_EQ(p->unused_word, 0xDDDDDDDDu) << "kept as loaded";
  EXPECT_FALSE(p->wants_frame(0));

  log_t log;
  ai_core core;
  for (int i = 0; i < 9; ++i) p->add_action(nullptr, new logged_action(&core, "", &log, "n"));
  ASSERT_NE(p->queue, nullptr);
  EXPECT_EQ(p->queue->capacity, 16u);
  p->remove_owner_actions(&core, true);
  EXPECT_EQ(p->queue, nullptr);
  node->release_members();
}

// One job queues and cancels while another runs frames: every action is
// stopped once and deleted once, and none is left.
TEST(AiActionProcessor, AddsAndCancelsFromAnotherThreadWhileFramesRun) {
  struct counted : ai_action_nugget {
    counted(ai_core* owner, std::atomic<int>* stops) : ai_action_nugget(owner, string_hash()), stops(stops) {}
    int32_t update(float) override { return ++frames >= 3 ? 1 : 0; }
    void stop(bool interrupted) override {
      ai_action_nugget::stop(interrupted);
      stops->fetch_add(1);
    }
    uint32_t get_class_hash() const override { return 0; }
    std::atomic<int>* stops;
    int frames = 0;
  };
  ai_core core;
  ai_action_processor_inode* p = add_processor(core);
  std::atomic<int> stops{0};
  std::atomic<bool> done{false};
  const uint32_t live = ai_action_nugget::live_count();
  constexpr int rounds = 2000;
  std::thread framer([&] {
    while (!done.load()) p->frame_advance(0.016f);
  });
  for (int i = 0; i < rounds; ++i) {
    string_hash id;
    p->add_action(&id, new counted(&core, &stops));
    if (i % 3 == 0) p->cancel_action(&id, true);
  }
  done.store(true);
  framer.join();
  p->remove_owner_actions(&core, true);
  EXPECT_EQ(stops.load(), rounds);
  EXPECT_EQ(ai_action_nugget::live_count(), live);
  EXPECT_EQ(p->queue, nullptr);
}

}  // namespace
