// The UI root's frame (UIFrontEnd::Update) with every member it makes today,
// for 10^4 frames, against the floor: the same members' updates (the two
// button controls, the trackers, the registered widgets, the fog markers and
// the five runs of optional members with the non-widget members between
// them) called once a frame in the same order, without the root's own logic
// (the pause and pad checks, the respawn test, the announcement box's width,
// the script widgets' lock and the screen-state machine with its fades).
// The goal is the root within 1.5x of the floor.

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/hero_portrait.h"
#include "ui/hud/letterbox.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/widgets/widget.h"

namespace {

constexpr int frame_count = 10000;
constexpr float dt = 1.0f / 60.0f;

// A game in play: not paused, a hero with a player interface (so the
// screen state settles in the HUD view).
ui_game_services playing_game() {
  ui_game_services s{};
  s.hero_exists = [] { return true; };
  s.hero_has_player_interface = [] { return true; };
  return s;
}

struct root_scope {
  scoped_install<ui_game_services> game{ui_game_links, playing_game()};
  FEManager manager;
  root_scope() {
    g_fe_manager = &manager;
    manager.CreateFrontEnd();
  }
  ~root_scope() { g_fe_manager = nullptr; }
};

void BM_root(benchmark::State& state) {
  root_scope scope;
  UIFrontEnd* root = scope.manager.ui;
  if (root == nullptr) {
    state.SkipWithError("no UI root");
    return;
  }
  for (auto _ : state) {
    for (int f = 0; f < frame_count; ++f) root->Update(dt);
    benchmark::DoNotOptimize(root->ui_state);
  }
}

void BM_floor(benchmark::State& state) {
  root_scope scope;
  UIFrontEnd* root = scope.manager.ui;
  if (root == nullptr) {
    state.SkipWithError("no UI root");
    return;
  }
  for (auto _ : state) {
    for (int f = 0; f < frame_count; ++f) {
      root->pause_control.update(dt, false, false);
      root->skills_control.update(dt, false, false);
      if (root->entity_trackers != nullptr) root->entity_trackers->update(dt);
      for (IGO3DWidget* w : root->registered_widgets)
        if (w != nullptr) w->Update(dt);
      if (root->radar != nullptr) root->radar->UpdateFogMarkers(dt);
      if (root->letterbox != nullptr) root->letterbox->Update(dt);
      for (IGO3DWidget* w : root->update_order(0)) w->Update(dt);
      if (root->ped_warning != nullptr) root->ped_warning->Update(dt);
      if (root->ally_summon != nullptr) root->ally_summon->Update(dt);
      if (root->enemy_health != nullptr) root->enemy_health->Update(dt);
      root->UpdateAllyHealth(dt);
      for (IGO3DWidget* w : root->update_order(1)) w->Update(dt);
      if (root->boss_meters != nullptr) root->boss_meters->Update(dt);
      root->objectives_dialog->Update(dt);
      for (IGO3DWidget* w : root->update_order(2)) w->Update(dt);
      if (root->radar != nullptr) root->radar->Update(dt);
      for (IGO3DWidget* w : root->update_order(3)) w->Update(dt);
      if (root->nav_bar != nullptr) root->nav_bar->Update(dt);
      if (root->face_buttons != nullptr) root->face_buttons->Update(dt);
      root->scrapbook->Update(dt);
      if (root->zoom_map != nullptr) root->zoom_map->Update(dt);
      root->loading_screen->Update(dt);
      for (IGO3DWidget* w : root->update_order(4)) w->Update(dt);
      root->conversation_menu->Update(dt);
      if (root->announcements != nullptr) root->announcements->Update(dt);
      if (root->choice_dialog != nullptr) root->choice_dialog->Update(dt);
    }
    benchmark::DoNotOptimize(root->ui_state);
  }
}

BENCHMARK(BM_root)->Name("ui_root/ruvade/update_10000_frames")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor)->Name("ui_root/floor/update_10000_frames")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
