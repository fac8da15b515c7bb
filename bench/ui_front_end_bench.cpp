// The UI root's frame (UIFrontEnd::Update) with every member it makes today,
// for 10^4 frames, against the floor: the same members' updates (the two
// button controls first) called once a frame in the same order, without the
// root's own logic (the pause and pad checks, the respawn test and the
// screen-state machine with its fades).
// The goal is the root within 1.5x of the floor.

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "ui/dialogs/conversation_menu.h"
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
      for (IGO3DWidget* w : root->registered_widgets) w->Update(dt);
      root->letterbox->Update(dt);
      root->objectives_dialog->Update(dt);
      root->radar->Update(dt);
      for (IGO3DWidget* w : {root->save_dialog, root->message_dialog, root->controller_dialog})
        if (w != nullptr) w->Update(dt);
      root->scrapbook->Update(dt);
      root->loading_screen->Update(dt);
      root->conversation_menu->Update(dt);
      if (root->announcements != nullptr) root->announcements->Update(dt);
    }
    benchmark::DoNotOptimize(root->ui_state);
  }
}

BENCHMARK(BM_root)->Name("ui_root/ruvade/update_10000_frames")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor)->Name("ui_root/floor/update_10000_frames")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
