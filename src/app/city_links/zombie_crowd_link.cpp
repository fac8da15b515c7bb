#include "app/city_links/zombie_crowd_link.h"

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/trackers/entity_tracker_links.h"
#include "ui/loading_screen.h"
#include "world/zombies/zombie_crowd.h"

namespace {

bool crowd_paused() {
  if (g_game != nullptr && g_game_state.paused) return true;
  const UIFrontEnd* root = fe_ui_root();
  if (root == nullptr) return false;
  return (root->scrapbook != nullptr && root->scrapbook->IsOpen()) ||
         (root->loading_screen != nullptr && root->loading_screen->Shows());
}

}  // namespace

void zombie_crowd_answers(world_game_services& s) {
  // A zombie's mini-map marker is its tracker's.
  s.set_mini_map_active = entity_tracker_set_mini_map_active;
  s.paused = crowd_paused;
  // TODO(world): in_zone asks whether a position lies in a ped zone of kind
  // 7 (despawn) or 8 (fade), but what a ped zone is (its record, the data
  // that holds it, its containment test) is not known, so none exists and
  // no position lies in one.
}
