/*
 * Checks the HUD's shared routines by replacing the game services they call with small recording
 * functions and comparing what was recorded. Colour scaling and the waiting text need no world and
 * run from tables of inputs. The effect tests run in a fixture whose view is simple enough to work
 * out by hand, and the event watch and held entity tests borrow it for its world. The recorders
 * are captureless lambdas, so what they write to is static or global and is emptied before use.
 */
#include "ui/hud/hud_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "interfaces/effects/ise_interface.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/root/ui_game_links.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

TEST(EmphasisScale, HighlightedWinsThenDimmedElseOnlyTheFourthGrows) {
  const float in[4] = {0.5f, 0.25f, 0.1f, 0.2f};
  struct row {
    uint8_t highlighted, dimmed;
    float colour_factor, fourth_factor;
  };
  // The second row sets both flags and expects the same factors as the first; the last has a
  // colour factor of 1, so the colour must come through unchanged.
  for (const row& r : {row{1, 0, 2.0f, 7.0f}, row{1, 1, 2.0f, 7.0f}, row{0, 1, 0.5f, 3.0f}, row{0, 0, 1.0f, 5.0f}}) {
    float out[4] = {};
    emphasis_scale(out, in, r.highlighted, r.dimmed);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], in[i] * r.colour_factor) << int(r.highlighted) << int(r.dimmed);
    EXPECT_FLOAT_EQ(out[3], in[3] * r.fourth_factor) << int(r.highlighted) << int(r.dimmed);
  }
}

lang_writer with_waiting_text(const std::string& text) {
  lang_writer w;
  w.set_text(3519, text);
  return w;
}

TEST(WaitingDots, QuietTo15SecondsThenOneDotMoreEachHalfSecondModulo4) {
  front_end_test::game_texts texts(with_waiting_text("Please wait..."));
  struct row {
    float t;
    const char* text;
  };
  // Past 15 s the times keep clear of the half-second steps, except the last: 15.4 gives 0.8, so
  // no dot, 16.6 gives 3.2, so three, and 17.0 gives exactly 4, which wraps to none. 15.0 itself
  // is still quiet.
  for (const row& r : {row{0.0f, ""}, row{15.0f, ""}, row{15.4f, "Please wait"}, row{15.6f, "Please wait."},
                       row{16.2f, "Please wait.."}, row{16.6f, "Please wait..."}, row{17.0f, "Please wait"}})
    EXPECT_EQ(std::string(waiting_dots_text(r.t).c_str()), r.text) << r.t;
}

TEST(WaitingDots, ATextWithoutThreeDotsIsShownAsItIs) {
  front_end_test::game_texts texts(with_waiting_text("Wait"));
  // 16.6 s would mean three dots, so the bare word shows that the count is not applied to such a
  // text.
  EXPECT_EQ(std::string(waiting_dots_text(16.6f).c_str()), "Wait");
}

TEST(HeroFreezes, EveryFreezeIsGivenBackOnce) {
  static int released = 0;
  // The static keeps its value between runs in one process, so it is set back here.
  released = 0;
  ui_game_services s = ui_game_links();
  // A call that froze the hero would take 100 off, so it could not pass for a release: two
  // releases and one freeze make -98, not 3.
  s.set_hero_frozen = [](bool freeze) { released += freeze ? -100 : 1; };
  scoped_install<ui_game_services> hook{ui_game_links, s};
  int32_t count = 3;
  release_hero_freezes(count);
  EXPECT_EQ(released, 3);
  EXPECT_EQ(count, 0);
  release_hero_freezes(count);
  EXPECT_EQ(released, 3) << "nothing left to give back";
}

// The effects at screen points, seen through a view that keeps screen
// coordinates as they are and stands 100 units back along x.
class ScreenPointEffects : public entity_test::world_fixture {
 protected:
  struct played {
    entity_base* on;
    uint32_t name;
    uint32_t kind;
    vector3d at;
  };
  static inline std::vector<played> effects;
  static inline camera* game_cam = nullptr;

  void SetUp() override {
    world_fixture::SetUp();
    effects.clear();
    // A test may leave this pointing at a camera on its own stack, so each test starts without
    // one.
    game_cam = nullptr;
    entity_interface_services fx = entity_interfaces();
    fx.ise_request = [](entity_base* e, const ise_effect_request& r) -> uint32_t {
      vector3d at(0, 0, 0);
      // The effect's place is read from the translation row of its offset matrix; a request
      // without a matrix is recorded at the origin.
      if (r.offset_po != nullptr) at = vector3d(r.offset_po->m[3][0], r.offset_po->m[3][1], r.offset_po->m[3][2]);
      effects.push_back({e, r.name.value, r.kind, at});
      return 1;
    };
    fx_hook.emplace(entity_interfaces, fx);
    hero_world_services view = hero_world();
    view.render_unproject = [](float x, float y, float depth, vector3d* out) { *out = vector3d(x, y, depth); };
    view.render_view_matrix = [](matrix4x4* out) {
      out->set_identity();
      // View x is world x - 100, so going back to the world adds 100: screen x 320 becomes world x
      // 420, while y and depth pass through unchanged.
      out->m[3][0] = -100.0f;
    };
    view_hook.emplace(hero_world, view);
    ui_game_services z = ui_game_links();
    z.game_camera = [] { return game_cam; };
    camera_hook.emplace(ui_game_links, z);
    saved_world_entity = ise_world_entity;
  }
  void TearDown() override {
    // Tests point this global at entities on their own stack, so the earlier value is put back
    // before anything else is taken down; the hooks then go in the reverse order of their
    // installation.
    ise_world_entity = saved_world_entity;
    camera_hook.reset();
    view_hook.reset();
    fx_hook.reset();
    world_fixture::TearDown();
  }
  std::optional<scoped_install<entity_interface_services>> fx_hook;
  std::optional<scoped_install<hero_world_services>> view_hook;
  std::optional<scoped_install<ui_game_services>> camera_hook;
  entity_base* saved_world_entity = nullptr;
};

TEST_F(ScreenPointEffects, TheScreenPointIsCarriedIntoTheWorldByTheView) {
  vector3d at;
  ui_screen_to_world(&at, 320.0f, 240.0f, 5.0f);
  EXPECT_NEAR(at.x, 420.0f, 1e-3f);
  EXPECT_NEAR(at.y, 240.0f, 1e-3f);
  EXPECT_NEAR(at.z, 5.0f, 1e-3f);
}

// With a camera the effect rides on it at the point in the camera's frame:
// the camera at (400, 200, 0) turned a quarter about y (its x axis is the
// world's -z, its z axis the world's x).
TEST_F(ScreenPointEffects, WithACameraTheEffectIsPlayedOnItInItsOwnFrame) {
  camera cam(string_hash("CAM"), nullptr);
  matrix4x4 po;
  po.set_identity();
  po.m[0][0] = 0.0f;
  po.m[0][2] = -1.0f;
  po.m[2][0] = 1.0f;
  po.m[2][2] = 0.0f;
  po.m[3][0] = 400.0f;
  po.m[3][1] = 200.0f;
  cam.set_abs_po(po);
  game_cam = &cam;
  entity world_entity;
  // A world effect owner is there as well, so the test also shows that the camera is preferred to
  // it.
  ise_world_entity = &world_entity;
  const uint32_t name = compute_string_hash("end_combo_effect");
  play_effect_at_screen_point(name, 320.0f, 240.0f, 5.0f);  // the world point (420, 240, 5)
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].on, &cam);
  EXPECT_EQ(effects[0].name, name);
  EXPECT_EQ(effects[0].kind, 1u);
  // The world point less the camera's position is (20, 40, 5). Along the camera's x axis (0, 0,
  // -1) that is -5, along y 40 and along z (1, 0, 0) 20.
  EXPECT_NEAR(effects[0].at.x, -5.0f, 1e-3f);
  EXPECT_NEAR(effects[0].at.y, 40.0f, 1e-3f);
  EXPECT_NEAR(effects[0].at.z, 20.0f, 1e-3f);
}

TEST_F(ScreenPointEffects, WithoutACameraTheWorldsEffectOwnerPlaysItAtTheWorldPoint) {
  const uint32_t name = compute_string_hash("end_combo_effect");
  play_effect_at_screen_point(name, 320.0f, 240.0f, 5.0f);
  // Neither a camera nor a world effect owner is set at this point, so the request is dropped; the
  // same call plays once the owner exists.
  EXPECT_TRUE(effects.empty()) << "outside a world nothing plays it";
  entity world_entity;
  ise_world_entity = &world_entity;
  play_effect_at_screen_point(name, 320.0f, 240.0f, 5.0f);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].on, &world_entity);
  EXPECT_NEAR(effects[0].at.x, 420.0f, 1e-3f);
  EXPECT_NEAR(effects[0].at.y, 240.0f, 1e-3f);
  EXPECT_NEAR(effects[0].at.z, 5.0f, 1e-3f);
}

int g_damaged_calls = 0;
void count_damaged(event*, uint32_t, uint32_t) { ++g_damaged_calls; }

TEST_F(ScreenPointEffects, UnregisteringAWatchDropsItsCallbackFromTheEntity) {
  entity hero;
  g_damaged_calls = 0;
  entity_event_watch watch;
  watch.callback_id = hero.add_callback(event_id::DAMAGED, count_damaged, 0, false);
  watch.registered = 1;
  hero.raise_event(event_id::DAMAGED);
  ASSERT_EQ(g_damaged_calls, 1);
  // Passing no entity clears the flag alone, so the next event still reaches the callback and the
  // count goes to 2. The watch keeps its callback id, which the second call needs to remove it.
  unregister_entity_event(watch, nullptr);
  EXPECT_EQ(watch.registered, 0);
  hero.raise_event(event_id::DAMAGED);
  EXPECT_EQ(g_damaged_calls, 2) << "without the entity the callback stays";
  // Set again by hand, so that the second call can be seen to clear it.
  watch.registered = 1;
  unregister_entity_event(watch, &hero);
  EXPECT_EQ(watch.registered, 0);
  hero.raise_event(event_id::DAMAGED);
  EXPECT_EQ(g_damaged_calls, 2);
}

std::vector<entity_base*> g_destroyed;

TEST_F(ScreenPointEffects, AHeldEntityIsDestroyedThroughTheWorldOnlyWhileItsHandleResolves) {
  g_destroyed.clear();
  scene_entity_world_services w = scene_entity_world();
  w.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> hook{scene_entity_world, w};
  auto held = std::make_unique<entity>();
  // A copy of the handle, which outlives the entity and so becomes the stale one tried after
  // held.reset().
  entity_handle holder = held->handle;
  release_held_entity(&holder);
  ASSERT_EQ(g_destroyed.size(), 1u);
  EXPECT_EQ(g_destroyed[0], held.get());
  EXPECT_EQ(holder, held->handle) << "the owner's word is left for the owner";
  held.reset();
  release_held_entity(&holder);
  entity_handle none = 0;
  release_held_entity(&none);
  release_held_entity(nullptr);
  EXPECT_EQ(g_destroyed.size(), 1u) << "a stale handle, 0 and no holder destroy nothing";
}

}  // namespace
