#include "world/effects/kinds/ise_point_light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/interfaces_world_link.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "render/lights/effect_light_list.h"
#include "render/postprocess/requests/post_process_request_manager.h"
#include "world/effects/ise_container.h"
#include "world/effects/kinds/ise_kind_test_support.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/kinds/ise_recording_listener.h"
#include "world/effects/ise_test_effects.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }
Ise::Manager* manager() { return Ise::Manager::instance(); }

// Settings 0 and 2 enabled, 1 not; the collection stops at 3 (the other
// settings count as disabled).
struct settings {
  Ise::post_process_effect_param p[3];
  Ise::post_process_effect_param* slots[3] = {&p[0], &p[1], &p[2]};
  Ise::post_process_effect_param_collection c;
  settings() {
    p[0].value = 2.0f;
    p[0].enabled = 1;
    p[1].value = 5.0f;
    p[1].enabled = 0;
    p[2].value = 3.0f;
    p[2].enabled = 1;
    c.params.count = c.params.capacity = 3;
    c.params.data = slots;
  }
  // The slots are the fixture's own: the vector lets go of them first.
  ~settings() {
    c.params.data = nullptr;
    c.params.count = c.params.capacity = 0;
  }
};

class IseFadingKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    manager()->clear_effects();
    light = lib.add(ise_test::kind_definition<Ise::IsePointLight>(h("lamp")));
    light->params.colour[0] = 1.0f;
    light->params.radius = 4.0f;
    post = lib.add(ise_test::kind_definition<Ise::PostProcessEffect>(h("blur")));
    post->collection = &table.c;
    post->point[0] = 7.0f;
    post->point[1] = 8.0f;
    post->point[2] = 9.0f;
  }
  void TearDown() override { manager()->clear_effects(); }
  void timing(float duration, float fade_in, float fade_out) {
    light->params.duration = post->duration = duration;
    light->params.fade_in_time = post->fade_in_time = fade_in;
    light->params.fade_out_time = post->fade_out_time = fade_out;
  }
  // The listener's calls of each of `frames` updates of 0.25 s.
  std::vector<std::string> run(int frames) {
    std::vector<std::string> out;
    for (int i = 0; i < frames; ++i) {
      manager()->update(0.25f);
      out.push_back(listener.take());
    }
    return out;
  }

  ise_test::run_time_library lib;
  settings table;
  Ise::IsePointLight* light = nullptr;
  Ise::PostProcessEffect* post = nullptr;
  ise_test::recording_listener listener;
};

using lines = std::vector<std::string>;

// Fade-in over two frames, full strength, then the duration running short
// of the fade-out time starts the fade-out: the light restarts it at
// fade-out time + dt (full strength that frame), the post-process effect
// at remaining life + dt; both end with their duration.
TEST_F(IseFadingKinds, TheDurationStartsTheFadeOutAndEndsTheEffect) {
  timing(1.5f, 0.5f, 0.5f);
  light->stop_sound = h("click");
  Ise::Effect* l = manager()->create_effect(h("lamp"), &listener, 1);
  EXPECT_EQ(run(6), (lines{"light+ 1|light~ 0.5", "light~ 1", "light~ 1", "light~ 1",
                           "stop-sound " + std::to_string(h("click")) + "|light~ 1", "light- 1"}));
  EXPECT_EQ(l->state, Ise::state_finished);
  manager()->update(0.25f);
  // The retirement clears the listener, which asks it to take away the
  // light it no longer holds (handle 0: the list has nothing under it).
  EXPECT_EQ(listener.take(), "light- 0");

  listener.next_handle = 1;
  Ise::Effect* p = manager()->create_effect(h("blur"), &listener, 2);
  EXPECT_EQ(run(6), (lines{"post+ 0 0 2 -> 1|post+ 2 0 3 -> 2|post~ 0 1 0.5|post~ 2 2 0.5",
                           "post~ 0 1 1|post~ 2 2 1", "post~ 0 1 1|post~ 2 2 1", "post~ 0 1 1|post~ 2 2 1",
                           "post~ 0 1 0.5|post~ 2 2 0.5", "post- 0 1|post- 2 2"}));
  EXPECT_EQ(p->state, Ise::state_finished);
  EXPECT_EQ(static_cast<Ise::PostProcessEffect*>(p)->factor, 0.5f);
}

// Duration 0 never runs down; Stop fades out over the fade-out time and a
// second Stop during it changes nothing.
TEST_F(IseFadingKinds, StopFadesOutAnEndlessEffect) {
  timing(0.0f, 0.0f, 0.5f);
  auto* l = static_cast<Ise::IsePointLight*>(manager()->create_effect(h("lamp"), &listener, 1));
  EXPECT_TRUE(l->IsPlaying());
  EXPECT_EQ(run(3), (lines{"light+ 1|light~ 1", "light~ 1", "light~ 1"}));
  l->Stop(0);
  EXPECT_EQ(l->state, Ise::state_running);
  EXPECT_EQ(run(1), (lines{"light~ 0.5"}));
  l->Stop(0);
  EXPECT_EQ(l->fade_out, 0.25f);
  EXPECT_EQ(run(1), (lines{"light- 1"}));
  EXPECT_EQ(l->state, Ise::state_finished);
}

// With no fade-out time a Stop clears the fade-in and posts the stop
// sound, and the effect runs on at full strength.
TEST_F(IseFadingKinds, StopWithoutFadeOutTimeKeepsFullStrength) {
  timing(0.0f, 1.0f, 0.0f);
  post->stop_sound = h("whoosh");
  auto* p = static_cast<Ise::PostProcessEffect*>(manager()->create_effect(h("blur"), &listener, 1));
  EXPECT_EQ(run(1), (lines{"post+ 0 0 2 -> 1|post+ 2 0 3 -> 2|post~ 0 1 0.25|post~ 2 2 0.25"}));
  p->Stop(0);
  EXPECT_EQ(listener.take(), "stop-sound " + std::to_string(h("whoosh")));
  EXPECT_EQ(p->fade_in, 0.0f);
  EXPECT_EQ(run(2), (lines{"post~ 0 1 1|post~ 2 2 1", "post~ 0 1 1|post~ 2 2 1"}));
  manager()->remove_effect(p);  // the retirement takes the overrides away
  EXPECT_EQ(listener.take(), "post- 0 1|post- 2 2");
}

// A light without a listener still runs its time out; a post-process
// effect without one has nothing to hold and finishes at once.
TEST_F(IseFadingKinds, WithoutListener) {
  timing(0.5f, 0.0f, 0.0f);
  Ise::Effect* l = manager()->create_effect(h("lamp"), nullptr, 1);
  Ise::Effect* p = manager()->create_effect(h("blur"), nullptr, 2);
  manager()->update(0.25f);
  EXPECT_EQ(l->state, Ise::state_running);
  EXPECT_EQ(p->state, Ise::state_finished);
  manager()->update(0.25f);
  EXPECT_EQ(l->state, Ise::state_finished);
}

// Clearing the listener takes the light or the overrides away through the
// old one and finishes the effect.
TEST_F(IseFadingKinds, ClearingTheListenerEndsTheEffect) {
  timing(0.0f, 0.0f, 0.0f);
  Ise::Effect* l = manager()->create_effect(h("lamp"), &listener, 1);
  Ise::Effect* p = manager()->create_effect(h("blur"), &listener, 2);
  manager()->update(0.25f);
  listener.take();
  l->SetListener(nullptr);
  p->SetListener(nullptr);
  EXPECT_EQ(listener.take(), "light- 1|post- 0 2|post- 2 3");
  EXPECT_EQ(l->state, Ise::state_finished);
  EXPECT_EQ(p->state, Ise::state_finished);
  EXPECT_EQ(l->listener, nullptr);
}

// The overrides' point: the stored one, or with the at-placement flag the
// placement matrix's position; without a placement matrix the stored one.
TEST_F(IseFadingKinds, TheOverridesPoint) {
  matrix4x4 at;
  at.set_identity();
  at.m[3][0] = 1.0f;
  at.m[3][1] = 2.0f;
  at.m[3][2] = 3.0f;
  struct row {
    uint8_t at_placement;
    bool matrix;
    float x, y, z;
  } rows[] = {{0, true, 7, 8, 9}, {1, true, 1, 2, 3}, {1, false, 7, 8, 9}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.at_placement * 2 + r.matrix);
    post->at_placement = r.at_placement;
    Ise::Effect* p = manager()->create_effect(h("blur"), &listener, 1);
    if (r.matrix) p->SetMatrix(at);
    manager()->update(0.25f);
    EXPECT_EQ(listener.last_post.position[0], r.x);
    EXPECT_EQ(listener.last_post.position[1], r.y);
    EXPECT_EQ(listener.last_post.position[2], r.z);
    EXPECT_EQ(listener.last_post.position[3], 1.0f);
    manager()->remove_effect(p);
    listener.take();
  }
}

TEST_F(IseFadingKinds, BindToOwnerAndNoCollection) {
  post->bind_to_owner = 1;
  manager()->create_effect(h("blur"), &listener, 1);
  manager()->update(0.25f);
  EXPECT_EQ(listener.take(), "post+ 0 0 2 owner -> 1|post+ 2 0 3 owner -> 2|post~ 0 1 1|post~ 2 2 1");
  manager()->clear_effects();
  listener.take();
  post->collection = nullptr;  // no settings: nothing asked, the timing runs
  Ise::Effect* p = manager()->create_effect(h("blur"), &listener, 2);
  manager()->update(0.25f);
  EXPECT_EQ(listener.take(), "");
  EXPECT_EQ(p->state, Ise::state_running);
}

// Written by the library writer, both kinds load with their members and
// clone with the timing reset and the collection shared.
TEST_F(IseFadingKinds, WrittenEffectsLoadAndClone) {
  ise_test::register_probe();
  ise_library_writer w(2);
  w.point_light("glow", {1, 0.5f, 0.25f}, {0, 1, 0}, 6.0f, 0.5f, 0.25f, 2.0f, h("hand"));
  std::vector<ise_library_writer::post_process_setting> s = {{1.5f, true}, {0.0f, false}, {4.0f, true}};
  w.post_process("haze", 3.0f, 1.0f, 0.5f, true, false, {1, 2, 3}, &s);
  fixture_buffer bytes(w.finish());
  Ise::Library* library = Ise::ise_library_load(bytes.data(), bytes.size(), h("fades"));
  ASSERT_NE(library, nullptr);
  auto* glow = static_cast<Ise::IsePointLight*>(Ise::ise_library_find(library, h("glow")));
  auto* haze = static_cast<Ise::PostProcessEffect*>(Ise::ise_library_find(library, h("haze")));
  ASSERT_NE(glow, nullptr);
  ASSERT_NE(haze, nullptr);
  EXPECT_TRUE(glow->params.is_a(h("point_light_params")));
  EXPECT_EQ(glow->params.attach_point, h("hand"));
  EXPECT_EQ(glow->params.light().green, 0.5f);
  EXPECT_EQ(glow->params.light().y, 1.0f);
  ASSERT_NE(haze->collection, nullptr);
  EXPECT_EQ(haze->collection->params.count, 3u);
  ASSERT_NE(haze->collection->enabled(2), nullptr);
  EXPECT_EQ(haze->collection->enabled(2)->value, 4.0f);
  EXPECT_EQ(haze->collection->enabled(1), nullptr);
  EXPECT_EQ(haze->collection->enabled(39), nullptr);
  EXPECT_EQ(haze->bind_to_owner, 1);

  manager()->register_library(library);
  auto* l = static_cast<Ise::IsePointLight*>(manager()->create_effect(h("glow"), &listener, 1));
  auto* p = static_cast<Ise::PostProcessEffect*>(manager()->create_effect(h("haze"), &listener, 2));
  ASSERT_NE(l, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(l->life, 2.0f);
  EXPECT_EQ(l->fade_in, 0.5f);
  EXPECT_EQ(l->fade_out, 0.0f);
  EXPECT_EQ(l->params.radius, 6.0f);
  EXPECT_EQ(p->collection, haze->collection);
  EXPECT_EQ(p->life, 3.0f);
  EXPECT_EQ(p->fade_in, 1.0f);
  manager()->clear_effects();
  manager()->unregister_library(library);
  Ise::ise_library_teardown(library);
}

// Through an entity's own listener: the light's record in the light list
// fades with the factor, the overrides take their places in the
// post-process requests and leave them at the end.
class IseFadingKindsInTheWorld : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    manager()->clear_effects();
    auto* l = lib.add(ise_test::kind_definition<Ise::IsePointLight>(h("lamp")));
    l->params.radius = 4.0f;
    l->params.colour[1] = 1.0f;
    l->params.fade_in_time = 1.0f;
    auto* p = lib.add(ise_test::kind_definition<Ise::PostProcessEffect>(h("blur")));
    p->collection = &table.c;
    p->duration = 0.5f;
    interfaces_world_install();
    ise_interface_services_install();
  }
  void TearDown() override {
    ise_interface_services_remove();
    interfaces_world_reset();
    manager()->clear_effects();
    world_fixture::TearDown();
  }
  ise_test::run_time_library lib;
  settings table;
};

TEST_F(IseFadingKindsInTheWorld, TheLightListAndThePostProcessRequestsFollow) {
  entity e;
  const uint32_t lamp = e.add_ise_effect_on(h("lamp"), string_hash());
  const uint32_t blur = e.add_ise_effect_on(h("blur"), string_hash());
  auto* iface = static_cast<ise_interface*>(entity_get_interface(&e, interface_type_ise));
  ASSERT_NE(iface, nullptr);
  auto* l = static_cast<Ise::IsePointLight*>(iface->container->find(lamp));
  ASSERT_NE(l, nullptr);
  ASSERT_NE(iface->container->find(blur), nullptr);
  post_process_request_manager& requests = post_process_request_manager::instance();
  const uint32_t before = requests.active_count(2);
  manager()->update(0.25f);
  ASSERT_NE(l->handle, 0u);
  const effect_light_record* record = effect_lights().find_light(l->handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->radius, 1.0f);  // a quarter into the fade-in
  EXPECT_EQ(record->colour[1], 0.25f);
  EXPECT_EQ(requests.active_count(2), before + 1);
  manager()->update(0.25f);
  EXPECT_EQ(record->radius, 2.0f);
  EXPECT_EQ(requests.active_count(2), before);  // the duration ran out
  const uint32_t handle = l->handle;
  l->Stop(0);
  manager()->update(0.25f);  // the stop posts nothing else: no fade-out, full radius
  EXPECT_EQ(record->radius, 4.0f);
  iface->kill_all_effects();
  EXPECT_EQ(effect_lights().find_light(handle), nullptr);
}

}  // namespace
