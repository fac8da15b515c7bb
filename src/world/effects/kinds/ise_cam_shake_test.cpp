#include "world/effects/kinds/ise_cam_shake.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "world/effects/ise_container.h"
#include "world/effects/kinds/ise_kind_test_support.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/kinds/ise_recording_listener.h"
#include "world/effects/ise_test_effects.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }
Ise::Manager* manager() { return Ise::Manager::instance(); }

class IseShakeRumble : public ::testing::Test {
 protected:
  void SetUp() override {
    manager()->clear_effects();
    shake = lib.add(ise_test::kind_definition<Ise::CamShake>(h("shake")));
    shake->params.values.values[0] = 0.75f;  // strength
    shake->params.values.values[2] = 2.0f;   // duration
    shake->params.values.direction[1] = 1.0f;
    shake->stop_sound = h("shake_end");
    rumble = lib.add(ise_test::kind_definition<Ise::RumbleEffect>(h("rumble")));
    rumble->params.intensity = 0.5f;
    rumble->params.duration = 1.5f;
    rumble->params.inner_radius = 3.0f;
    rumble->params.outer_radius = 9.0f;
    rumble->params.attenuate = 1;
    rumble->params.only_standing = 1;
  }
  void TearDown() override { manager()->clear_effects(); }
  Ise::Effect* spawn(const char* name, Ise::Listener* l) { return manager()->create_effect(h(name), l, 1); }

  ise_test::run_time_library lib;
  Ise::CamShake* shake = nullptr;
  Ise::RumbleEffect* rumble = nullptr;
  ise_test::recording_listener listener;
};

// The same pattern for both kinds, frame by frame: the first update makes
// the request, later ones ask after it, and the first "no" finishes the
// effect; the manager's next update retires it with nothing left to stop.
TEST_F(IseShakeRumble, TheRequestRunsUntilTheListenerSaysItRanOut) {
  struct row {
    const char* name;
    const char* start;
    const char* ask;
  } rows[] = {{"shake", "shake+ 1", "shake? 1"}, {"rumble", "rumble+ 1", "rumble? 1"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    listener.next_handle = 1;
    Ise::Effect* e = spawn(r.name, &listener);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, Ise::state_started);
    manager()->update(0.1f);
    EXPECT_EQ(listener.take(), r.start);
    EXPECT_EQ(e->state, Ise::state_running);
    manager()->update(0.1f);
    EXPECT_EQ(listener.take(), r.ask);
    EXPECT_EQ(e->state, Ise::state_running);
    listener.active.clear();  // the request ran out
    manager()->update(0.1f);
    EXPECT_EQ(listener.take(), r.ask);
    EXPECT_EQ(e->state, Ise::state_finished);
    manager()->update(0.1f);  // retired: no handle, so no removal
    EXPECT_EQ(listener.take(), "");
    EXPECT_TRUE(manager()->active_effects().empty());
  }
}

TEST_F(IseShakeRumble, TheListenerGetsTheBlocksFields) {
  spawn("shake", &listener);
  spawn("rumble", &listener);
  manager()->update(0.1f);
  EXPECT_EQ(listener.last_shake.strength(), 0.75f);
  EXPECT_EQ(listener.last_shake.duration(), 2.0f);
  EXPECT_EQ(listener.last_shake.direction[1], 1.0f);
  EXPECT_EQ(listener.last_rumble.strength, 0.5f);
  EXPECT_EQ(listener.last_rumble.second, 1.5f);
  EXPECT_EQ(listener.last_rumble.near_distance, 3.0f);
  EXPECT_EQ(listener.last_rumble.far_distance, 9.0f);
  EXPECT_EQ(listener.last_rumble.attenuate, 1);
  EXPECT_EQ(listener.last_rumble.ground_only, 1);
}

// A refused start and a missing listener both end the effect in its first
// update.
TEST_F(IseShakeRumble, NoHandleFinishesInTheFirstUpdate) {
  listener.refuse = true;
  Ise::Effect* refused_shake = spawn("shake", &listener);
  Ise::Effect* refused_rumble = spawn("rumble", &listener);
  Ise::Effect* lone_shake = spawn("shake", nullptr);
  Ise::Effect* lone_rumble = spawn("rumble", nullptr);
  manager()->update(0.1f);
  EXPECT_EQ(listener.take(), "shake+ 0|rumble+ 0");
  for (Ise::Effect* e : {refused_shake, refused_rumble, lone_shake, lone_rumble})
    EXPECT_EQ(e->state, Ise::state_finished);
}

// The shake's stop ends the request at once and posts no stop sound.
TEST_F(IseShakeRumble, StopEndsAHeldRequest) {
  Ise::Effect* s = spawn("shake", &listener);
  Ise::Effect* r = spawn("rumble", &listener);
  manager()->update(0.1f);
  listener.take();
  s->Stop(0);
  r->Stop(0);
  EXPECT_EQ(listener.take(), "shake- 1|rumble- 2");
  EXPECT_EQ(s->state, Ise::state_finished);
  EXPECT_EQ(r->state, Ise::state_finished);
  EXPECT_EQ(static_cast<Ise::CamShake*>(s)->handle, 0u);
  EXPECT_EQ(static_cast<Ise::RumbleEffect*>(r)->handle, 0u);
  manager()->update(0.1f);  // the retirement's stop has nothing left to end
  EXPECT_EQ(listener.take(), "");
}

// Without a listener the shake's stop still finishes it; the rumble's stop
// changes nothing and its next update ends it.
TEST_F(IseShakeRumble, StopWithoutListenerFinishesTheShakeButNotTheRumble) {
  Ise::Effect* s = spawn("shake", nullptr);
  Ise::Effect* r = spawn("rumble", nullptr);
  s->Stop(0);
  r->Stop(0);
  EXPECT_EQ(s->state, Ise::state_finished);
  EXPECT_EQ(r->state, Ise::state_started);
  manager()->update(0.1f);
  EXPECT_EQ(r->state, Ise::state_finished);
}

// A container's kill_all retires a running shake, whose retirement stops
// the camera's shake.
TEST_F(IseShakeRumble, RemovingARunningShakeStopsIt) {
  Ise::Container c(&listener, 2);
  c.spawn(4, h("shake"), nullptr, 0, 0, nullptr);
  manager()->update(0.1f);
  EXPECT_EQ(listener.take(), "shake+ 1");
  c.kill_all();
  EXPECT_EQ(listener.take(), "shake- 1");
}

TEST_F(IseShakeRumble, OnlyADurationOfZeroPlaysOn) {
  for (float d : {0.0f, 0.001f, 2.0f}) {
    SCOPED_TRACE(d);
    shake->params.values.values[2] = d;
    rumble->params.duration = d;
    EXPECT_EQ(shake->IsPlaying(), d == 0.0f);
    EXPECT_EQ(rumble->IsPlaying(), d == 0.0f);
  }
}

// A rumble written by the library writer loads with its block in place;
// its clone copies the block and starts without a handle.
TEST_F(IseShakeRumble, AWrittenRumbleLoadsAndClones) {
  ise_test::register_probe();
  ise_library_writer w(1);
  w.rumble("buzz", 0.25f, 0.5f, 2.0f, 6.0f, true, false);
  fixture_buffer bytes(w.finish());
  Ise::Library* library = Ise::ise_library_load(bytes.data(), bytes.size(), h("buzzes"));
  ASSERT_NE(library, nullptr);
  auto* def = static_cast<Ise::RumbleEffect*>(Ise::ise_library_find(library, h("buzz")));
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->GetTypeName(), "ise_rumble_effect");
  EXPECT_TRUE(def->params.is_a(h("ise_rumble_params")));
  EXPECT_EQ(def->params.intensity, 0.25f);
  EXPECT_EQ(def->params.outer_radius, 6.0f);
  EXPECT_EQ(def->params.attenuate, 1);
  def->handle = 9;  // as if the data held one: clones start without it
  manager()->register_library(library);
  auto* e = static_cast<Ise::RumbleEffect*>(manager()->create_effect(h("buzz"), &listener, 2));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->handle, 0u);
  EXPECT_EQ(e->params.duration, 0.5f);
  EXPECT_EQ(e->params.inner_radius, 2.0f);
  EXPECT_TRUE(e->params.is_a(h("ise_rumble_params")));
  manager()->clear_effects();
  manager()->unregister_library(library);
  Ise::ise_library_teardown(library);
}

}  // namespace
