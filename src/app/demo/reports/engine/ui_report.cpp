/*
 * Counts the render nodes that the interface's scenes hold after a frame is drawn, and books the
 * frame and its nodes under the one screen that was showing. The play and front-end frame
 * functions both add to the shared g_tally, and the line functions only read it. They look at the
 * live scene tree, so they must run while the drawn frame's scenes still hang under the root. The
 * events line also prints counters kept by the health rings, the district markers and the quest
 * manager, which a reset here leaves alone.
 */
#include "app/demo/reports/engine/ui_report.h"

#include <cstdio>
#include <cstring>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "render/ngl/frame/ngl_scene.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/loading_screen.h"
#include "ui/hud/meters/health_ring.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/trackers/entity_tracker.h"
#include "world/missions/quests/quest_manager.h"

namespace {

// The one tally behind every function here; it grows until ui_report_reset.
ui_report_tally g_tally{};

// The scenes the interface draws its widgets in.
bool ui_scene(const nglScene* s) { return s->name != nullptr && std::strncmp(s->name, "UIFrontEnd::", 12) == 0; }

// Sums the seven node lists of this scene alone. Child scenes are left out because nodes_under
// visits them itself, and adding them here would count them twice.
uint32_t nodes_of(const nglScene* s) {
  return s->opaque.count + s->transparent.count + s->late_opaque.count + s->late_transparent.count +
         s->refract.count + s->highlight.count + s->shader.count;
}

bool radar_scene(const nglScene* s) { return s->name != nullptr && std::strcmp(s->name, "radar") == 0; }

// The nodes of the scenes under `root` that `pick` chooses, and how many
// such scenes there were.
template <class P>
uint32_t nodes_under(const nglScene* root, P pick, uint32_t* scenes) {
  // A null root is an empty tree, so callers pass nglGetRootScene() on without a check.
  if (root == nullptr) return 0;
  uint32_t n = 0;
  if (pick(root)) {
    n += nodes_of(root);
    // Counted apart from the nodes, so a chosen scene that holds none still shows up as present.
    if (scenes != nullptr) ++*scenes;
  }
  // Children are searched even when their parent was not chosen. A chosen root with 3 nodes, above
  // an unchosen child that has a chosen child with 2, gives 5 nodes and 2 scenes.
  for (const nglScene* c = root->first_child; c != nullptr; c = c->next_sibling) n += nodes_under(c, pick, scenes);
  return n;
}

}  // namespace

uint32_t ui_report_nodes_under(const nglScene* root) { return nodes_under(root, ui_scene, nullptr); }

void ui_report_frame() {
  // The lookup by the hero's handle must give the very slot the table names as his. The no_tracker
  // test comes first, so that value can never count as a match.
  if (const UIFrontEnd* ui = fe_ui_root(); ui != nullptr && ui->entity_trackers != nullptr) {
    entity_tracker_table& trackers = *ui->entity_trackers;
    const entity_base* hero = game_hero();
    if (hero != nullptr && trackers.hero_tracker != entity_tracker_table::no_tracker &&
        trackers.find_by_entity(hero->handle) == trackers.hero_tracker)
      ++g_tally.hero_tracked_frames;
  }
  // The radar and the hero's tracker are tallied before the return below, so they count even in a
  // frame that goes to no screen.
  uint32_t radar_scenes = 0;
  const uint32_t radar_nodes = nodes_under(nglGetRootScene(), radar_scene, &radar_scenes);
  // The number of scenes decides, not the nodes: an open but empty radar scene adds a frame and 0
  // nodes.
  if (radar_scenes != 0) {
    ++g_tally.radar_frames;
    g_tally.radar_nodes += radar_nodes;
  }
  const uint32_t nodes = ui_report_nodes_under(nglGetRootScene());
  if (nodes == 0) return;
  UIFrontEnd* root = fe_ui_root();
  // The order of these tests settles overlaps: a loading screen over an open scrapbook takes the
  // frame alone. Without a front-end root, a frame with nodes falls through to the HUD's test.
  if (root != nullptr && root->loading_screen != nullptr && root->loading_screen->Shows()) {
    ++g_tally.loading_frames;
    g_tally.loading_nodes += nodes;
  } else if (root != nullptr && root->scrapbook != nullptr && root->scrapbook->IsOpen()) {
    ++g_tally.pause_frames;
    g_tally.pause_nodes += nodes;
  } else if (!game_paused()) {
    // While the game stands paused outside the pause menu (a dialog over
    // the stopped world) the interface draws no HUD: such a frame is none
    // of the HUD's.
    ++g_tally.hud_frames;
    g_tally.hud_nodes += nodes;
  }
}

void ui_report_front_end_frame() {
  UIFrontEnd* root = fe_ui_root();
  if (root == nullptr) return;
  const uint32_t nodes = ui_report_nodes_under(nglGetRootScene());
  if (nodes == 0) return;
  // A screen without its model (no layout named one) drew its backdrop
  // alone: such a frame is not counted.
  auto shows = [](const IGO3DWidget* screen) {
    return screen != nullptr && screen->IsVisible() && entity_from_handle(screen->model) != nullptr;
  };
  // At most one screen gets the frame, the first of the three that shows. Nodes drawn while none
  // of them shows are dropped.
  if (shows(root->legal_screen)) {
    ++g_tally.legal_frames;
    g_tally.legal_nodes += nodes;
  } else if (shows(root->start_screen)) {
    ++g_tally.start_frames;
    g_tally.start_nodes += nodes;
  } else if (shows(root->main_menu)) {
    ++g_tally.menu_frames;
    g_tally.menu_nodes += nodes;
  }
}

const ui_report_tally& ui_report_tally_get() { return g_tally; }

void ui_report_reset() { g_tally = ui_report_tally{}; }

int ui_report_line(char* out, size_t size) {
  const ui_report_tally& t = g_tally;
  int n = snprintf(out, size,
                   "interface: %u frames drew the HUD (%llu render nodes), %u the loading screen (%llu), %u the "
                   "pause menu (%llu); the radar's scene in %u frames (%llu render nodes)",
                   t.hud_frames, static_cast<unsigned long long>(t.hud_nodes), t.loading_frames,
                   static_cast<unsigned long long>(t.loading_nodes), t.pause_frames,
                   static_cast<unsigned long long>(t.pause_nodes), t.radar_frames,
                   static_cast<unsigned long long>(t.radar_nodes));
  // snprintf returns the length the whole text needs, so the result can reach or pass size when
  // out is too short; only an error becomes 0.
  return n < 0 ? 0 : n;
}

int ui_report_events_line(char* out, size_t size) {
  const uint32_t flags = IGO3DDistrictMarkerWidget::plays;
  // Without a quest manager the line prints 0 held lines, so the summary can still be made once it
  // is gone.
  const uint32_t held = g_quest_manager != nullptr ? g_quest_manager->objective_lines_held : 0;
  int n = snprintf(out, size,
                   "interface events: %u health-ring frames (%u pulsing on one of the hero's targets), %u district "
                   "flags shown, %u objective lines held while a menu was busy; the hero's tracker marked him in "
                   "%u frames",
                   health_ring_frames(), health_ring_pulse_frames(), flags, held, g_tally.hero_tracked_frames);
  return n < 0 ? 0 : n;
}

int ui_report_front_end_line(char* out, size_t size) {
  const ui_report_tally& t = g_tally;
  int n = snprintf(out, size,
                   "front end: %u frames drew the legal screen (%llu render nodes), %u the start screen (%llu), %u the "
                   "main menu (%llu)",
                   t.legal_frames, static_cast<unsigned long long>(t.legal_nodes), t.start_frames,
                   static_cast<unsigned long long>(t.start_nodes), t.menu_frames,
                   static_cast<unsigned long long>(t.menu_nodes));
  return n < 0 ? 0 : n;
}
