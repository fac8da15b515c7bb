#include "ai/framework/states/bases/anim_play_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ai/behaviours/behaviour_modules.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "anim/controller/animation_controller.h"

namespace {

using namespace reaction_test;

// ---- the single animation ----

class SingleAnim : public rig {};

// An animation already playing is asked for again (forced, so it restarts);
// the state ends once the layer has left it.
TEST_F(SingleAnim, restarts_an_animation_already_playing_and_ends_when_it_has_played_out) {
  state_graph_node n;
  n.params.set_hash(h("als_category"), h("Wave"));
  als.base.current = h("Wave");
  als.base.current_category = h("Wave");
  als.base.time_left = 0.5f;
  play_single_anim_state s;
  bind(s, &n);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  ASSERT_EQ(als.base.requests.size(), 1u);
  EXPECT_EQ(als.base.requests[0].name, h("Wave"));
  EXPECT_TRUE(als.base.requests[0].forced);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(als.base.requests.size(), 1u) << "asked once";
  als.base.time_left = 0.0f;
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  s.deactivate(nullptr);
}

// While another state plays, the request pending keeps the state waiting;
// with none pending the animation is over.
TEST_F(SingleAnim, another_state_ends_it_unless_the_request_is_pending) {
  state_graph_node n;
  n.params.set_hash(h("als_category"), h("Wave"));
  als.base.current = h("Idle");
  als.base.current_category = h("Idle");
  als.base.pending = h("Wave");
  play_single_anim_state s;
  bind(s, &n);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  als.base.pending = 0;
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  s.deactivate(nullptr);
}

// ---- the synchronised pair ----

// A pair state whose slave is the test's partner; its layer and ending are
// the test's, and it notes whether the partner's core was locked by this
// thread when the layer was asked for his slave link.
struct pair_state : sync_anim_state {
  entity_base* partner = nullptr;
  uint32_t layer = 0;
  bool ends_with_own = true;
  ai_core* watched = nullptr;
  int asked_under_lock = 0;
  int asked_unlocked = 0;
  entity_base* get_slave_entity() override { return partner; }
  uint32_t get_sync_layer() override {
    if (watched != nullptr) {
      const bool mine = (watched->machine_lock->owner & 0xFFFFFFFFu) == recursive_lock_thread_id() &&
                        (watched->machine_lock->owner >> 32) == 0;
      ++(mine ? asked_under_lock : asked_unlocked);
    }
    return layer;
  }
  bool exit_on_anim_finished() override { return ends_with_own; }
};

class SyncPair : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    own_holder.object = &als.system;
    body->ensure_extension()->als = &own_holder;
    partner = std::make_unique<ai_test::ai_actor>("partner");
    partner->core->owner = partner.get();
    partner_holder.object = &partner_als.system;
    partner->ensure_extension()->als = &partner_holder;
    slaves = static_cast<slave_inode*>(partner->core->add_inode(new slave_inode()));
    own_controller = std::make_unique<animation_controller>(body.get(), nullptr, 0);
    partner_controller = std::make_unique<animation_controller>(partner.get(), nullptr, 0);
    own_handle.controller = own_controller.get();
    partner_handle.controller = partner_controller.get();
    body->anim_controller = &own_handle;
    partner->anim_controller = &partner_handle;
    node.params.set_hash(h("master_als_category"), h("Grab_Master"));
    node.params.set_hash(h("slave_als_category"), h("Grab_Slave"));
  }
  void TearDown() override {
    body->anim_controller = nullptr;
    partner->anim_controller = nullptr;
    partner->extension->als = nullptr;
    body->extension->als = nullptr;
    own_controller.reset();
    partner_controller.reset();
    partner.reset();
    rig::TearDown();
  }
  als_stand_in::scripted_layer& own_layer(uint32_t layer) { return layer == 0 ? als.base : als.layer; }
  als_stand_in::scripted_layer& partner_layer(uint32_t layer) {
    return layer == 0 ? partner_als.base : partner_als.layer;
  }
  // Both actors play their categories on the layer.
  void playing(uint32_t layer) {
    own_layer(layer).current = own_layer(layer).current_category = h("Grab_Master");
    partner_layer(layer).current = partner_layer(layer).current_category = h("Grab_Slave");
  }

  als_stand_in::scripted_system partner_als;
  std::unique_ptr<ai_test::ai_actor> partner;
  als_holder own_holder{};
  als_holder partner_holder{};
  slave_inode* slaves = nullptr;
  std::unique_ptr<animation_controller> own_controller;
  std::unique_ptr<animation_controller> partner_controller;
  animation_controller_handle own_handle{};
  animation_controller_handle partner_handle{};
};

// The pair starts on both actors and links them; it succeeds when the own
// animation ends and fails when the partner leaves his without a request
// pending; whatever ends it, the deactivation undoes the links, and only a
// layer above the base layer is stopped on both.
TEST_F(SyncPair, success_failure_and_the_undo_of_the_deactivation) {
  enum class outcome { success, failure, partner_pending };
  struct row {
    uint32_t layer;
    outcome how;
  } rows[] = {{0, outcome::success}, {3, outcome::success}, {0, outcome::failure}, {3, outcome::failure},
              {3, outcome::partner_pending}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "layer " << r.layer << " case " << static_cast<int>(r.how));
    for (auto* l : {&als.base, &als.layer, &partner_als.base, &partner_als.layer}) {
      l->requests.clear();
      l->exit_requests = 0;
      l->time_left = 1.0f;
      l->pending = 0;
      l->leaving = 0;
    }
    playing(r.layer);
    pair_state s;
    s.partner = partner.get();
    s.layer = r.layer;
    bind(s);
    EXPECT_TRUE(slaves->has_master(r.layer)) << "the partner's AI follows";
    EXPECT_EQ(s.slave_linked, 1);
    EXPECT_EQ(partner_controller->sync_master, &own_handle);
    ASSERT_EQ(own_layer(r.layer).requests.size(), 1u);
    EXPECT_EQ(own_layer(r.layer).requests[0].name, h("Grab_Master"));
    ASSERT_EQ(partner_layer(r.layer).requests.size(), 1u);
    EXPECT_EQ(partner_layer(r.layer).requests[0].name, h("Grab_Slave"));

    EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
    switch (r.how) {
      case outcome::success:
        own_layer(r.layer).time_left = 0.0f;
        EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "the time left does not count";
        own_layer(r.layer).leaving = h("Grab_Master");
        EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
        own_layer(r.layer).leaving = 0;
        break;
      case outcome::failure:
        partner_layer(r.layer).current = partner_layer(r.layer).current_category = h("Stagger");
        EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_FAILURE);
        break;
      case outcome::partner_pending:
        partner_layer(r.layer).current = partner_layer(r.layer).current_category = h("Stagger");
        partner_layer(r.layer).pending = h("Grab_Slave");
        EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "the request for his category is pending";
        break;
    }
    s.deactivate(nullptr);
    EXPECT_FALSE(slaves->has_master(r.layer));
    EXPECT_EQ(partner_controller->sync_master, nullptr);
    EXPECT_EQ(s.slave_linked, 0);
    const uint32_t stops = r.layer != 0 ? 1u : 0u;
    EXPECT_EQ(own_layer(r.layer).exit_requests, stops);
    EXPECT_EQ(partner_layer(r.layer).exit_requests, stops);
  }
}

// A state that does not end with its own animation follows it into the
// next state and keeps running while the partner plays on.
TEST_F(SyncPair, without_ending_on_its_own_animation_it_follows_the_next_state) {
  playing(0);
  pair_state s;
  s.partner = partner.get();
  s.ends_with_own = false;
  bind(s);
  als.base.current = als.base.current_category = h("Grab_Master_Hold");
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(s.master_category.value, h("Grab_Master_Hold"));
  s.deactivate(nullptr);
}

// Subclasses tune the pair on its layer: a float variable on the sides
// asked for, the playback speed (never below 0) on both.
TEST_F(SyncPair, pair_variables_and_speed_go_to_the_sides_on_the_pairs_layer) {
  playing(3);
  pair_state s;
  s.partner = partner.get();
  s.layer = 3;
  bind(s);
  s.set_sync_float_param(7, 0.5f, false, true);
  EXPECT_TRUE(als.layer.float_writes.empty());
  ASSERT_EQ(partner_als.layer.float_writes.size(), 1u);
  EXPECT_EQ(partner_als.layer.float_writes[0], std::make_pair(7u, 0.5f));
  s.set_sync_playback_speed(-2.0f);
  EXPECT_EQ(als.layer.speeds, std::vector<float>{0.0f});
  EXPECT_EQ(partner_als.layer.speeds, std::vector<float>{0.0f});
  EXPECT_TRUE(als.base.speeds.empty()) << "only the pair's layer";
  s.deactivate(nullptr);
}

// Without a partner nothing starts and the first frame fails, though the
// own layer, asked for nothing, has no animation of the pair to play.
TEST_F(SyncPair, a_missing_partner_starts_nothing_and_fails_at_once) {
  pair_state s;
  bind(s);
  EXPECT_TRUE(als.base.requests.empty());
  EXPECT_EQ(s.slave_linked, 0);
  als.base.current = als.base.current_category = h("Grab_Master");
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_FAILURE);
  s.deactivate(nullptr);
}

// The partner is made a slave under his own core's lock: his AI job may be
// running on another thread.
TEST_F(SyncPair, the_partner_is_made_a_slave_under_his_cores_lock) {
  playing(0);
  pair_state s;
  s.partner = partner.get();
  s.watched = partner->core;
  bind(s);
  EXPECT_EQ(s.slave_linked, 1);
  EXPECT_GE(s.asked_under_lock, 1);
  s.watched = nullptr;
  s.deactivate(nullptr);
}

}  // namespace
