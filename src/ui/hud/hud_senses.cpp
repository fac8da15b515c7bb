#include "ui/hud_senses.h"

#include "audio/game_sound.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/sound/sound_interface.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

bool g_ui_senses_hud_force = false;

namespace {

// The hero's own voice places the sound on him; without one the sound
// still plays, on the global sound object.
void post_sense_sound(entity_base* hero, const char* name) {
  if (hero != nullptr && interface_table_has(hero, interface_type_sound)) {
    if (auto* sound = static_cast<sound_interface*>(entity_get_interface(hero, interface_type_sound))) {
      sound->post_event(string_hash(name).value, false);
      return;
    }
  }
  sound_post_event(name);
}

void switch_senses(entity_base* hero, bool on, bool with_sound) {
  g_ui_senses_hud_force = on;
  if (hero != nullptr) hero->raise_event(on ? event_id::SENSES_ENTERED : event_id::SENSES_EXITED);
  if (with_sound) post_sense_sound(hero, on ? "start_quellsense" : "exit_quellsense");
  // The silent forms move the screen state themselves: straight into the
  // HUD view, or back to rest.
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && !with_sound) {
    root->ui_state = on ? ui_state_hud : ui_state_rest;
    root->StepScreenState(0.0f);
  }
}

}  // namespace

void hud_senses_start(entity_base* hero, bool with_sound) { switch_senses(hero, true, with_sound); }
void hud_senses_end(entity_base* hero, bool with_sound) { switch_senses(hero, false, with_sound); }
