/*
 * Gathers the HUD's answers into one table of function pointers and installs it in a single call.
 * The table starts as a copy of the one in force, so entries that are not filled here keep their
 * present answer.
 */
#include "ui/hud/hero_hud_link.h"

#include "hero/interface/hero_hud.h"
#include "ui/hud/gauges/agility_gauge.h"
#include "ui/hud/hud_senses.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "ui/trackers/entity_tracker_links.h"

namespace {

// The progression messages wait while the objectives dialog shows.
bool dialog_free() {
  UIFrontEnd* root = fe_ui_root();
  // Without a front end the answer is false, as with the dialog showing.
  return root != nullptr && !root->objectives_dialog->IsVisible();
}

}  // namespace

void install_hero_hud_services() {
  hero_hud_services s = hero_hud();
  hud_notices_answer(s);
  agility_test_answer(s);
  s.hud_senses_start = &hud_senses_start;
  s.hud_senses_end = &hud_senses_end;
  entity_tracker_hero_answers(s);
  s.dialog_free = &dialog_free;
  s.set_letterbox = &ui_set_letterbox;
  hero_hud.install(s);
}

void remove_hero_hud_services() { hero_hud.reset(); }
