#include "entity/model/services/game_state.h"
#include "ui/root/ui_front_end.h"
#include "ui/front_end/nav_button_widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hwospc/input/input_mgr.h"
#include "hwospc/input/input_test_support.h"
#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "ui/front_end.h"
#include "ui/hud/meters/hero_portrait.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_game_links.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"

namespace {

// The game's answers for one test. The service lambdas capture nothing, so they reach this state
// through the static instance; SetUp assigns a fresh value, which puts every test back to a
// running world with the interface on.
struct draw_game {
  bool world = true, interface_off = false;  // the pause flag is the record's
  static draw_game& now() {
    static draw_game g;
    return g;
  }
};

// Starts from answers that do nothing and replaces the two the tests steer. Both lambdas look the
// state up at call time, so a test can change it between two draws.
ui_game_services draw_services() {
  ui_game_services s = answering_nothing<ui_game_services>();
  s.interface_off = [] { return draw_game::now().interface_off; };
  s.world_running = [] { return draw_game::now().world; };
  return s;
}

// What the test widgets drew, in order, with the light set they saw.
std::vector<std::string> drawn;
// Sticky: one draw without a light set raises it, and it stays raised until the next SetUp.
bool drew_without_lights = false;

// Made visible on construction, since DrawRegisteredWidgets passes over hidden widgets. The name
// is kept as a pointer, so it must outlive the widget; the tests pass string literals.
class logging_widget : public IGO3DWidget {
 public:
  explicit logging_widget(const char* name) : IGO3DWidget(0), name(name) { SetVisible(true); }
  void Draw() override {
    drawn.push_back(name);
    if (g_igo_draw.light_set == nullptr) drew_without_lights = true;
  }
  const char* name;
};

// Stands in for script widgets and for mission and hint texts. It keeps the base class's
// visibility, attachment and text fields, which are what the draw reads to decide whether to call
// Draw.
class logging_script : public IGO3DScriptWidget {
 public:
  explicit logging_script(const char* name) : IGO3DScriptWidget(0, 0), name(name) { SetVisible(true); }
  void Draw() override { drawn.push_back(name); }
  const char* name;
};

// Adds up the requests that BeginLitScene leaves in draw_requested and resets the field, as a
// request is good for one draw. After one frame the sum is 0 + 1 = 1; a draw without a request
// would leave it at 0.
class logging_camera : public IGO3DCameraWidget {
 public:
  void Draw() override {
    drawn.push_back("camera");
    draws_requested += draw_requested;
    draw_requested = 0;
  }
  int draws_requested = 0;
};

// The prompt bar is no widget: its stand-in logs the same way.
class logging_bar : public IGO3DNavButtonBar {
 public:
  void Draw() override {
    drawn.push_back("nav");
    if (g_igo_draw.light_set == nullptr) drew_without_lights = true;
  }
};

// One of the root's own member classes, logging its draw.
template <class W>
class logging_member : public W {
 public:
  explicit logging_member(const char* name) : name(name) { this->IGO3DWidget::SetVisible(true); }
  void Draw() override {
    drawn.push_back(name);
    if (g_igo_draw.light_set == nullptr) drew_without_lights = true;
  }
  const char* name;
};

// Walks the sibling chain from the first child, so the result keeps the chain's order. The tests
// rely on that when they take index 0 for the first UI scene and index 2 for the second.
std::vector<nglScene*> children(nglScene* parent) {
  std::vector<nglScene*> out;
  for (nglScene* s = parent->first_child; s != nullptr; s = s->next_sibling) out.push_back(s);
  return out;
}

// Looks at the root's direct children and goes no deeper. That matters without a running world,
// when the overlay's clearing child carries the same name as the overlay itself.
nglScene* overlay_scene() {
  for (nglScene* s : children(nglGetRootScene()))
    if (s->name != nullptr && std::strcmp(s->name, "FEManager::DrawIGO") == 0) return s;
  return nullptr;
}

class ui_draw : public ::testing::Test {
 protected:
  void SetUp() override {
    draw_game::now() = draw_game();
    drawn.clear();
    drew_without_lights = false;
    // Empties the recorded frame, so that scenes left by an earlier test are not found by
    // overlay_scene.
    ngl_reset_frame();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ASSERT_NE(g_fe_manager->ui, nullptr);
    root = g_fe_manager->ui;
    // Members whose classes are still to come are null: the test's stand in.
    // The members that exist are swapped for logging ones of their classes
    // and put back before the root goes; those the test replaces for good
    // are deleted.
    delete root->text_sample;
    delete root->save_indicator;
    delete root->camera;
    delete root->button_tips;
    // From here on the root points at objects that live inside the fixture. They are not heap
    // objects, so the root must not hold them when it is deleted.
    root->button_tips = &tips;
    swap(root->hero_portrait, portrait, real_portrait);
    swap(root->hint_message, hint, real_hint);
    swap(root->timer, timer, real_timer);
    swap(root->mem_card_message, card, real_card);
    root->text_sample = &sample;
    delete root->nav_bar;
    root->nav_bar = &nav;
    root->save_indicator = &indicator;
    root->camera = &camera;
  }
  void TearDown() override {
    root->timer = real_timer;
    root->hero_portrait = real_portrait;
    root->hint_message = real_hint;
    root->mem_card_message = real_card;
    // The originals of these were deleted in SetUp, so there is nothing to put back and null takes
    // their place; the same goes for the camera and the prompt bar.
    for (IGO3DWidget** m : {&root->button_tips, &root->text_sample, &root->save_indicator})
      *m = nullptr;
    root->camera = nullptr;
    root->nav_bar = nullptr;
    // The root deletes what is left in its list, while the widgets noted here are locals of a test
    // body. They have to come off before the manager goes.
    for (IGO3DWidget* w : registered) root->registered_widgets.remove(w);
    // The cut scene is a single shared instance that outlives the fixture, so a running flag left
    // set would turn the HUD and the radar off in later tests.
    toa_cutscene::instance()->running = 0;
    delete g_fe_manager;
    g_fe_manager = nullptr;
    ngl_reset_frame();
  }
  template <class W>
  static void swap(W*& member, logging_member<W>& stand_in, W*& real) {
    // Keeps the real pointer first; once the member is overwritten, that copy is the sole way for
    // TearDown to restore it.
    real = member;
    member = &stand_in;
  }

  // As a fixture member this is in place before SetUp runs and goes after TearDown, so the manager
  // is both created and deleted with these answers installed.
  scoped_install<ui_game_services> game{ui_game_links, draw_services()};
  // Copies the current game state and changes just the pause flag. Tests then write
  // g_game_state.paused directly to pause.
  scoped_game_state context{[] {
    game_state_record s = g_game_state;
    s.paused = false;
    return s;
  }()};
  UIFrontEnd* root = nullptr;
  logging_widget tips{"tips"}, sample{"sample"}, indicator{"indicator"};
  logging_camera camera;
  logging_bar nav;
  logging_member<IGO3DTimerWidget> timer{"timer"};
  logging_member<IGO3DHeroPortraitWidget> portrait{"portrait"};
  logging_member<IGO3DHintTextMessage> hint{"hint"};
  logging_member<IGO3DMemCardMessage> card{"card"};
  IGO3DTimerWidget* real_timer = nullptr;
  IGO3DHeroPortraitWidget* real_portrait = nullptr;
  IGO3DHintTextMessage* real_hint = nullptr;
  IGO3DMemCardMessage* real_card = nullptr;
  // Entries that TearDown must remove from the root's registered list because the root must not
  // delete them. A test that registers a local widget has to add it here too.
  std::vector<IGO3DWidget*> registered;
};

// In the plain mode the overlay has three children: index 0 is the lit scene, index 1 the radar's,
// index 2 the scene for the prompt bar and dialogs.
TEST_F(ui_draw, the_overlay_opens_two_ortho_scenes_with_the_radar_between_and_a_light_set_for_the_widgets) {
  fe_manager_draw_igo();
  nglScene* overlay = overlay_scene();
  ASSERT_NE(overlay, nullptr);
  const std::vector<nglScene*> scenes = children(overlay);
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_STREQ(scenes[0]->name, "UIFrontEnd::Draw (1)");
  EXPECT_STREQ(scenes[2]->name, "UIFrontEnd::Draw (2)");
  for (nglScene* s : {scenes[0], scenes[2]}) {
    EXPECT_EQ(s->projection_kind, 0u);
    EXPECT_FLOAT_EQ(s->ortho_width, 2.4f);
    EXPECT_FLOAT_EQ(s->ortho_height, 2.4f);
    EXPECT_FLOAT_EQ(s->near_plane, 1.0f);
    EXPECT_FLOAT_EQ(s->far_plane, 10000.0f);
    EXPECT_EQ(s->depth_mode, 1);
  }
  // BeginLitScene sets the clear flags to 0 and later to 6, and the last call counts. The second
  // scene stays at 0, so it clears nothing that was drawn before it.
  EXPECT_EQ(scenes[0]->clear_flags, 6u);
  EXPECT_EQ(scenes[2]->clear_flags, 0u);
  EXPECT_NE(scenes[0]->light_context, nullptr);
  EXPECT_FALSE(drew_without_lights);
  // The light set is only the draw's: nothing else draws with it.
  EXPECT_EQ(g_igo_draw.light_set, nullptr);
  EXPECT_EQ(g_igo_draw.camera, nullptr);
}

// The renderer reads a draw's light set as the environment its lighting is
// evaluated in: a widget's is the record of the UI's environment (neutral
// while "ui" is not loaded), never the scene's light context.
TEST_F(ui_draw, the_widgets_light_set_is_an_environment_record_not_the_scenes_light_context) {
  // Untyped, so that one value can be compared with an environment record and with a light
  // context.
  void* seen = nullptr;
  // A class local to a function cannot use that function's automatic variables, so what it sees
  // during Draw goes out through a pointer set afterwards.
  struct seeing_widget : logging_widget {
    using logging_widget::logging_widget;
    void Draw() override {
      logging_widget::Draw();
      *seen = g_igo_draw.light_set;
    }
    void** seen = nullptr;
  } watcher{"watcher"};
  watcher.seen = &seen;
  root->registered_widgets.push_back(&watcher);
  registered.push_back(&watcher);
  fe_manager_draw_igo();
  const std::vector<nglScene*> scenes = children(overlay_scene());
  ASSERT_FALSE(scenes.empty());
  // Draw passes the environment of light set 0, which is null here. The same request made by the
  // test must therefore yield the same record pointer.
  EXPECT_EQ(seen, environment_frame_record_get(nullptr, false));
  EXPECT_NE(seen, static_cast<void*>(scenes[0]->light_context));
}

TEST_F(ui_draw, the_first_scene_looks_through_the_camera_widget_which_is_asked_to_draw_once) {
  // Turned and moved away from the identity, so a scene that ignored the camera could not pass the
  // comparison of views below.
  camera.current.set_from_facing_up(vector3d(0.2f, 0.1f, 1.0f), vector3d(0.0f, 1.0f, 0.0f),
                                    vector3d(0.5f, -0.25f, 0.125f));
  camera.attached = &portrait;
  IGO3DWidget* attached_seen = nullptr;
  struct seeing_widget : logging_widget {
    using logging_widget::logging_widget;
    void Draw() override {
      logging_widget::Draw();
      if (seen != nullptr) *seen = g_igo_draw.camera_attached_to;
    }
    IGO3DWidget** seen = nullptr;
  } watcher{"watcher"};
  watcher.seen = &attached_seen;
  root->registered_widgets.push_back(&watcher);
  registered.push_back(&watcher);
  fe_manager_draw_igo();
  const std::vector<nglScene*> scenes = children(overlay_scene());
  ASSERT_EQ(scenes.size(), 3u);
  matrix4x4 view;
  // The scene stores the inverse of the camera's placement. The comparison is byte for byte, so
  // the expected view is computed with the matrix library's own inverse and not written out by
  // hand.
  matrix4x4_orthonormal_inverse(view, camera.current);
  EXPECT_EQ(std::memcmp(&scenes[0]->view, &view, sizeof view), 0);
  matrix4x4 identity;
  identity.set_identity();
  EXPECT_EQ(std::memcmp(&scenes[2]->view, &identity, sizeof identity), 0) << "the second scene has no camera";
  EXPECT_EQ(camera.draws_requested, 1);
  EXPECT_EQ(attached_seen, &portrait) << "widgets know where the camera stands";
  const std::vector<std::string> calls = ngl_call_names(ngl_current_frame());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "nglSetSceneCameraMatrix[UIFrontEnd::Draw (1)]"), 1);

  // Without a camera widget the first scene's view is the identity.
  root->camera = nullptr;
  // Without this the first frame's overlay would still be recorded, and overlay_scene returns the
  // first match it finds.
  ngl_reset_frame();
  fe_manager_draw_igo();
  const std::vector<nglScene*> again = children(overlay_scene());
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(std::memcmp(&again[0]->view, &identity, sizeof identity), 0);
}

TEST_F(ui_draw, without_a_running_world_only_a_clearing_child_scene_opens) {
  draw_game::now().world = false;
  fe_manager_draw_igo();
  nglScene* overlay = overlay_scene();
  ASSERT_NE(overlay, nullptr);
  const std::vector<nglScene*> scenes = children(overlay);
  // One child means that neither UIFrontEnd::Draw nor DrawFrontEnd opened a scene; each would have
  // added at least one of its own.
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_STREQ(scenes[0]->name, "FEManager::DrawIGO");
  EXPECT_EQ(scenes[0]->clear_flags, 7u);
  EXPECT_TRUE(drawn.empty());
}

// One row sets the six conditions, the exact sequence of names expected, and whether the radar's
// scene opens.
struct mode_case {
  const char* name;
  bool paused, interface_off, letterbox, loading, conversation, toa;
  std::vector<std::string> order;
  bool radar;
};

TEST_F(ui_draw, each_mode_draws_its_members_in_the_fixed_order) {
  // The lists follow the nesting in Draw. Pausing drops the HUD and the timer but keeps sample;
  // interface off also drops sample, while card is outside that block and stays. Loading skips the
  // whole branch, card included. The camera, nav and indicator come after the branch, so they
  // close every list.
  const std::vector<mode_case> cases = {
      {"normal", false, false, false, false, false, false,
       {"tips", "hint", "portrait", "timer", "sample", "card", "camera", "nav", "indicator"}, true},
      {"paused", true, false, false, false, false, false, {"sample", "card", "camera", "nav", "indicator"}, false},
      {"interface off", false, true, false, false, false, false, {"card", "camera", "nav", "indicator"}, false},
      {"letterbox", false, false, true, false, false, false,
       {"timer", "sample", "card", "camera", "nav", "indicator"}, false},
      {"toa cut scene", false, false, false, false, false, true,
       {"timer", "sample", "card", "camera", "nav", "indicator"}, false},
      // The conversation menu keeps the hint message but drops the tips and
      // the meters after it.
      {"conversation", false, false, false, false, true, false,
       {"hint", "timer", "sample", "card", "camera", "nav", "indicator"}, false},
      {"loading", false, false, false, true, false, false, {"camera", "nav", "indicator"}, false},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass sets all six conditions, the false ones included, so nothing carries over from the
    // row before.
    g_game_state.paused = c.paused;
    draw_game::now().interface_off = c.interface_off;
    root->letterbox->SetLetterbox(0.0f, c.letterbox ? 0.5f : 0.0f);
    if (c.loading) root->loading_screen->SetVisible(true);
    else root->loading_screen->HideNow();
    root->conversation_menu->active = c.conversation ? 1 : 0;
    toa_cutscene::instance()->running = c.toa ? 1 : 0;
    drawn.clear();
    ngl_reset_frame();
    fe_manager_draw_igo();
    EXPECT_EQ(drawn, c.order);
    nglScene* overlay = overlay_scene();
    ASSERT_NE(overlay, nullptr);
    // The second UI scene opens in each of these modes, which leaves the radar as the difference
    // between 3 children and 2.
    EXPECT_EQ(children(overlay).size(), c.radar ? 3u : 2u);
  }
}

// The next mission's start marker draws with the points of interest, and
// not while they are disabled or while a mission runs.
int g_marker_draws = 0;

TEST_F(ui_draw, the_next_missions_marker_draws_with_the_points_of_interest) {
  // Copies the installed services and swaps in one counting function, so the other answers stay as
  // they were.
  mission_ui_services marker = mission_ui();
  marker.marker_draw = [] { ++g_marker_draws; };
  scoped_install<mission_ui_services> counting(mission_ui, marker);
  g_mission_manager = new mission_manager;
  g_mission_manager->poi_marker = true;
  // Gives the header a non-null address and nothing more. An int lies behind it, so code reached
  // by this test must not read it as a script_instance.
  int header_stand_in = 0;
  g_mission_manager->selected_entry.header = reinterpret_cast<script_instance*>(&header_stand_in);
  // The two rows with no draw stop at different places: with the points disabled Draw does not
  // reach the mission manager, while in a mission it calls draw_map_marker and the count still
  // stays at 0.
  struct row {
    const char* name;
    uint8_t pois_disabled;
    int32_t state;
    int draws;
  } rows[] = {{"points shown", 0, ms_starting, 1}, {"points disabled", 1, ms_starting, 0},
              {"in a mission", 0, ms_in_mission, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    root->pois_disabled = r.pois_disabled;
    g_mission_manager->state = r.state;
    g_marker_draws = 0;
    fe_manager_draw_igo();
    EXPECT_EQ(g_marker_draws, r.draws);
  }
  root->pois_disabled = 0;
  // Cleared before the delete, so the manager does not go while holding the address of a local of
  // another type.
  g_mission_manager->selected_entry.header = nullptr;
  delete g_mission_manager;
  // Draw tests this pointer for null, so it must not be left pointing at the deleted manager.
  g_mission_manager = nullptr;
}

// Tags name the conditions that hide a widget. A widget is skipped when its tag and the mask share
// a bit, so an untagged one is hidden by none of them.
TEST_F(ui_draw, the_condition_mask_hides_registered_widgets_whose_tag_shares_a_bit) {
  logging_widget* untagged = new logging_widget("untagged");
  logging_widget* paused_tag = new logging_widget("tag 1");
  logging_widget* letterbox_tag = new logging_widget("tag 16");
  paused_tag->SetTag(ui_condition_paused);
  letterbox_tag->SetTag(ui_condition_letterbox);
  // The root owns its registered widgets and deletes them.
  root->registered_widgets.push_back(nullptr);
  root->registered_widgets.push_back(untagged);
  root->registered_widgets.push_back(paused_tag);
  root->registered_widgets.push_back(letterbox_tag);
  // Makes TearDown take the null entry out. The three heap widgets are left off this list on
  // purpose, since the root deletes them.
  registered.push_back(nullptr);

  auto registered_drawn = [] {
    std::vector<std::string> out;
    for (const std::string& d : drawn)
      if (d == "untagged" || d.rfind("tag", 0) == 0) out.push_back(d);
    return out;
  };
  fe_manager_draw_igo();
  EXPECT_EQ(registered_drawn(), (std::vector<std::string>{"untagged", "tag 1", "tag 16"}));
  EXPECT_EQ(root->condition_mask, 0u);

  drawn.clear();
  g_game_state.paused = true;
  fe_manager_draw_igo();
  // The mask holds the paused bit alone: it meets the tag of the second widget, and the letterbox
  // tag has no bit in common with it.
  EXPECT_EQ(registered_drawn(), (std::vector<std::string>{"untagged", "tag 16"}));
  EXPECT_EQ(root->condition_mask, ui_condition_paused);

  drawn.clear();
  g_game_state.paused = false;
  root->letterbox->SetLetterbox(0.0f, 1.0f);
  fe_manager_draw_igo();
  EXPECT_EQ(registered_drawn(), (std::vector<std::string>{"untagged", "tag 1"}));

  // With the interface off no registered widget draws, whatever its tag.
  drawn.clear();
  // The letterbox has to go first, or its bit would join the mask and the exact comparison at the
  // end would fail.
  root->letterbox->SetLetterbox(0.0f, 0.0f);
  draw_game::now().interface_off = true;
  fe_manager_draw_igo();
  EXPECT_TRUE(registered_drawn().empty());
  // The mask is worked out in BeginLitScene, before DrawRegisteredWidgets returns early, so it is
  // up to date even though no widget was tested against it.
  EXPECT_EQ(root->condition_mask, ui_condition_interface_off);
}

TEST_F(ui_draw, only_the_first_visible_mission_and_hint_texts_draw_and_the_empty_quad_pass_opens_no_scene) {
  logging_script hidden_mission("hidden mission"), mission_a("mission a"), mission_b("mission b");
  logging_script hint_a("hint a"), hint_b("hint b"), script("script");
  hidden_mission.SetVisible(false);
  // The search passes over the null and the hidden entry, draws mission a and stops there, so
  // mission b is not reached. The hint list is searched separately and gives hint a.
  root->mission_texts = {nullptr, &hidden_mission, &mission_a, &mission_b};
  root->hint_texts = {&hint_a, &hint_b};
  root->script_widgets = {&script, nullptr};
  // Pausing removes the HUD, the timer and the agility test from the draw, which keeps the
  // expected list short. Script widgets and texts do not depend on the pause.
  g_game_state.paused = true;
  fe_manager_draw_igo();
  EXPECT_EQ(drawn, (std::vector<std::string>{"sample", "script", "mission a", "hint a", "card", "camera", "nav",
                                             "indicator"}));
  // The objectives dialog's fade keeps the texts back; the script widgets
  // still draw.
  drawn.clear();
  root->objectives_dialog->SetVisible(true);
  // Both fields are needed: the draw holds the texts back when the dialog is visible and its fade
  // is shown, not for either one alone.
  root->objectives_dialog->fade_shown = 1;
  fe_manager_draw_igo();
  EXPECT_EQ(drawn, (std::vector<std::string>{"sample", "script", "card", "camera", "nav", "indicator"}));
  EXPECT_EQ(root->condition_mask, ui_condition_paused | ui_condition_objectives);
  root->objectives_dialog->SetVisible(false);
  // These lists point at locals of this test, which are destroyed before TearDown runs, so the
  // root must let go of them here.
  root->mission_texts.clear();
  root->hint_texts.clear();
  root->script_widgets.clear();

  // The overlay is the only scene under the root: no screen-quad scene.
  const std::vector<nglScene*> top = children(nglGetRootScene());
  for (nglScene* s : top) EXPECT_STRNE(s->name, "UIFrontEnd::DrawQuadList");
}

TEST_F(ui_draw, carried_script_widgets_are_left_to_their_carrier_and_only_persistent_ones_draw_with_the_interface_off) {
  logging_script plain("plain"), carried("carried"), persistent("persistent"), carried_persistent("carried p");
  // A carried widget is visible like the others; the attachment alone makes the draw leave it out.
  carried.attached = 1;
  carried_persistent.attached = 1;
  persistent.persistent = 1;
  carried_persistent.persistent = 1;
  root->script_widgets = {&plain, &carried, &persistent, &carried_persistent};
  logging_script carried_mission("carried mission"), mission("mission");
  carried_mission.attached = 1;
  // The carried text is passed over without ending the search, so the next one in the list draws.
  root->mission_texts = {&carried_mission, &mission};
  fe_manager_draw_igo();
  auto scripts = [] {
    std::vector<std::string> out;
    for (const std::string& d : drawn)
      if (d == "plain" || d == "persistent" || d.rfind("carried", 0) == 0 || d == "mission") out.push_back(d);
    return out;
  };
  // With the interface on, DrawPersistentScriptWidgets returns at once, so the persistent widget
  // is drawn by DrawScriptWidgets and appears a single time.
  EXPECT_EQ(scripts(), (std::vector<std::string>{"plain", "persistent", "mission"}));
  drawn.clear();
  draw_game::now().interface_off = true;
  fe_manager_draw_igo();
  // Now DrawScriptWidgets is skipped and the persistent pass draws instead. The mission text goes
  // too, as it is part of the skipped call.
  EXPECT_EQ(scripts(), (std::vector<std::string>{"persistent"}));
  // Another light set draws no script widget.
  drawn.clear();
  // The interface is still off at this point, so it is the persistent pass that the light set
  // stops here.
  root->current_light_set = 1;
  fe_manager_draw_igo();
  EXPECT_TRUE(scripts().empty());
  root->current_light_set = 0;
  root->script_widgets.clear();
  root->mission_texts.clear();
}

// With the keyboard in use, a script widget with no texts (a pad glyph)
// is hidden by the draw, and stays hidden with the pad back; key names in
// brackets show.
TEST_F(ui_draw, with_the_keyboard_a_script_widget_without_texts_is_hidden_and_key_names_show) {
  // Answers as a keyboard, which is what keyboard_in_use asks of the device it picks.
  struct keyboard : fake_device {
    using fake_device::fake_device;
    bool is_keyboard() override { return true; }
  };
  auto* mgr = new input_mgr;
  // Empties the slots, because the draw asks for the pad's slot first and turns to the keyboard's
  // when that one is empty.
  for (int i = 0; i < input_mgr::device_slot_count; ++i)
    if (input_device* d = mgr->get_device(i)) mgr->remove_device(d);
  auto* keys = new keyboard(input_mgr::keyboard_device);
  mgr->add_device(keys);
  g_input_mgr = mgr;
  // The draw tells these two apart by owned_texts: glyph has none and is hidden, labelled has
  // texts and goes on to the bracket check.
  logging_script glyph("glyph"), labelled("labelled");
  IGO3DText* key = labelled.GetMemberText(0);
  IGO3DText* plain = labelled.GetMemberText(1);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(plain, nullptr);
  key->SetText(mString("[E]"));
  plain->SetText(mString("open"));
  // Both texts start hidden, so a visible one must have been shown by the draw. "[E]" begins with
  // a bracket and is shown; "open" does not and is left as it was.
  key->SetVisible(false);
  plain->SetVisible(false);
  root->script_widgets = {&glyph, &labelled};
  fe_manager_draw_igo();
  EXPECT_FALSE(glyph.IsVisible());
  EXPECT_TRUE(key->IsVisible());
  EXPECT_FALSE(plain->IsVisible());
  // The glyph is hidden before the visibility check of the same pass, so it is missing from this
  // very frame and not just from the next.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "glyph"), 0);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "labelled"), 1);

  mgr->remove_device(keys);  // and deletes it
  // With no device in either slot the keyboard branch is skipped. Nothing in DrawScriptWidgets
  // makes a widget visible again, so the glyph stays hidden.
  fe_manager_draw_igo();
  EXPECT_FALSE(glyph.IsVisible()) << "the pad does not show it again";
  root->script_widgets.clear();
  // Cleared before the delete, so the global does not point at a manager that is gone.
  g_input_mgr = nullptr;
  delete mgr;
}

}  // namespace
