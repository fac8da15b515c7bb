#include "ui/root/ui_front_end.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "ui/front_end.h"
#include "ui/hud/hero_portrait.h"
#include "ui/hud/hud_notices.h"
#include "ui/hud/timer_widget.h"
#include "ui/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/widgets/widget.h"
#include "world/missions/cutscenes/toa_cutscene.h"

namespace {

struct draw_game {
  bool world = true, paused = false, interface_off = false;
  static draw_game& now() {
    static draw_game g;
    return g;
  }
};

ui_game_services draw_services() {
  ui_game_services s = answering_nothing<ui_game_services>();
  s.game_paused = [] { return draw_game::now().paused; };
  s.interface_off = [] { return draw_game::now().interface_off; };
  s.world_running = [] { return draw_game::now().world; };
  return s;
}

// What the test widgets drew, in order, with the light set they saw.
std::vector<std::string> drawn;
bool drew_without_lights = false;

class logging_widget : public IGO3DWidget {
 public:
  explicit logging_widget(const char* name) : IGO3DWidget(0), name(name) { SetVisible(true); }
  void Draw() override {
    drawn.push_back(name);
    if (g_igo_draw.light_set == nullptr) drew_without_lights = true;
  }
  const char* name;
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

std::vector<nglScene*> children(nglScene* parent) {
  std::vector<nglScene*> out;
  for (nglScene* s = parent->first_child; s != nullptr; s = s->next_sibling) out.push_back(s);
  return out;
}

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
    ngl_reset_frame();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ASSERT_NE(g_fe_manager->ui, nullptr);
    root = g_fe_manager->ui;
    // Members whose classes are still to come are null: the test's stand
    // in. The members that exist are swapped for logging ones of their
    // classes and put back before the root goes.
    root->button_tips = &tips;
    swap(root->hero_portrait, portrait, real_portrait);
    swap(root->hint_message, hint, real_hint);
    swap(root->timer, timer, real_timer);
    swap(root->mem_card_message, card, real_card);
    root->text_sample = &sample;
    root->nav_bar = &nav;
    root->save_indicator = &indicator;
    root->camera = &camera;
  }
  void TearDown() override {
    root->timer = real_timer;
    root->hero_portrait = real_portrait;
    root->hint_message = real_hint;
    root->mem_card_message = real_card;
    for (IGO3DWidget** m : {&root->button_tips, &root->text_sample, &root->nav_bar, &root->save_indicator, &root->camera})
      *m = nullptr;
    for (IGO3DWidget* w : registered) root->registered_widgets.remove(w);
    toa_cutscene::instance()->running = 0;
    delete g_fe_manager;
    g_fe_manager = nullptr;
    ngl_reset_frame();
  }
  template <class W>
  static void swap(W*& member, logging_member<W>& stand_in, W*& real) {
    real = member;
    member = &stand_in;
  }

  scoped_install<ui_game_services> game{ui_game_links, draw_services()};
  UIFrontEnd* root = nullptr;
  logging_widget tips{"tips"}, sample{"sample"}, nav{"nav"}, indicator{"indicator"}, camera{"camera"};
  logging_member<IGO3DTimerWidget> timer{"timer"};
  logging_member<IGO3DHeroPortraitWidget> portrait{"portrait"};
  logging_member<IGO3DHintTextMessage> hint{"hint"};
  logging_member<IGO3DMemCardMessage> card{"card"};
  IGO3DTimerWidget* real_timer = nullptr;
  IGO3DHeroPortraitWidget* real_portrait = nullptr;
  IGO3DHintTextMessage* real_hint = nullptr;
  IGO3DMemCardMessage* real_card = nullptr;
  std::vector<IGO3DWidget*> registered;
};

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
  EXPECT_EQ(scenes[0]->clear_flags, 6u);
  EXPECT_EQ(scenes[2]->clear_flags, 0u);
  EXPECT_NE(scenes[0]->light_context, nullptr);
  EXPECT_FALSE(drew_without_lights);
  // The light set is only the draw's: nothing else draws with it.
  EXPECT_EQ(g_igo_draw.light_set, nullptr);
  EXPECT_EQ(g_igo_draw.camera, nullptr);
}

TEST_F(ui_draw, without_a_running_world_only_a_clearing_child_scene_opens) {
  draw_game::now().world = false;
  fe_manager_draw_igo();
  nglScene* overlay = overlay_scene();
  ASSERT_NE(overlay, nullptr);
  const std::vector<nglScene*> scenes = children(overlay);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_STREQ(scenes[0]->name, "FEManager::DrawIGO");
  EXPECT_EQ(scenes[0]->clear_flags, 7u);
  EXPECT_TRUE(drawn.empty());
}

struct mode_case {
  const char* name;
  bool paused, interface_off, letterbox, loading, conversation, toa;
  std::vector<std::string> order;
  bool radar;
};

TEST_F(ui_draw, each_mode_draws_its_members_in_the_fixed_order) {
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
    draw_game::now().paused = c.paused;
    draw_game::now().interface_off = c.interface_off;
    root->letterbox->progress = c.letterbox ? 0.5f : 0.0f;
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
    EXPECT_EQ(children(overlay).size(), c.radar ? 3u : 2u);
  }
}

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
  draw_game::now().paused = true;
  fe_manager_draw_igo();
  EXPECT_EQ(registered_drawn(), (std::vector<std::string>{"untagged", "tag 16"}));
  EXPECT_EQ(root->condition_mask, ui_condition_paused);

  drawn.clear();
  draw_game::now().paused = false;
  root->letterbox->progress = 1.0f;
  fe_manager_draw_igo();
  EXPECT_EQ(registered_drawn(), (std::vector<std::string>{"untagged", "tag 1"}));

  // With the interface off no registered widget draws, whatever its tag.
  drawn.clear();
  root->letterbox->progress = 0.0f;
  draw_game::now().interface_off = true;
  fe_manager_draw_igo();
  EXPECT_TRUE(registered_drawn().empty());
  EXPECT_EQ(root->condition_mask, ui_condition_interface_off);
}

TEST_F(ui_draw, only_the_first_visible_mission_and_hint_texts_draw_and_the_empty_quad_pass_opens_no_scene) {
  logging_widget hidden_mission("hidden mission"), mission_a("mission a"), mission_b("mission b");
  logging_widget hint_a("hint a"), hint_b("hint b"), script("script");
  hidden_mission.SetVisible(false);
  root->mission_texts = {nullptr, &hidden_mission, &mission_a, &mission_b};
  root->hint_texts = {&hint_a, &hint_b};
  root->script_widgets = {&script, nullptr};
  draw_game::now().paused = true;
  fe_manager_draw_igo();
  EXPECT_EQ(drawn, (std::vector<std::string>{"sample", "script", "mission a", "hint a", "card", "camera", "nav",
                                             "indicator"}));
  // The objectives dialog's fade keeps the texts back; the script widgets
  // still draw.
  drawn.clear();
  root->objectives_dialog->SetVisible(true);
  root->objectives_dialog->fade_shown = 1;
  fe_manager_draw_igo();
  EXPECT_EQ(drawn, (std::vector<std::string>{"sample", "script", "card", "camera", "nav", "indicator"}));
  EXPECT_EQ(root->condition_mask, ui_condition_paused | ui_condition_objectives);
  root->objectives_dialog->SetVisible(false);
  root->mission_texts.clear();
  root->hint_texts.clear();
  root->script_widgets.clear();

  // The overlay is the only scene under the root: no screen-quad scene.
  const std::vector<nglScene*> top = children(nglGetRootScene());
  for (nglScene* s : top) EXPECT_STRNE(s->name, "UIFrontEnd::DrawQuadList");
}

}  // namespace
