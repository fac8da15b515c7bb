/*
 * Maps a switch kind to the setting behind it: autosave and camera invert go through the game
 * links, while vibration is read and changed directly on the input manager.
 */
#include "ui/pause/panels/option_switches.h"

#include "hwospc/input/input_mgr.h"
#include "ui/root/ui_game_links.h"

bool option_switch_value(int32_t kind) {
  switch (kind) {
    case option_switch_autosave:
      return ui_game_links().autosave_enabled();
    case option_switch_camera_invert:
      return ui_game_links().camera_inverted();
    case option_switch_vibration:
      return g_input_mgr != nullptr && !g_input_mgr->rumble_muted;
    default:
      return false;
  }
}

void option_switch_toggle(int32_t kind) {
  switch (kind) {
    case option_switch_autosave:
      ui_game_links().set_autosave_enabled(!ui_game_links().autosave_enabled());
      break;
    case option_switch_camera_invert:
      ui_game_links().set_camera_inverted(!ui_game_links().camera_inverted());
      break;
    case option_switch_vibration:
      // The toggle needs its own null test, because the branch below reads the mute flag straight
      // from the manager.
      if (g_input_mgr == nullptr) break;
      if (g_input_mgr->rumble_muted)
        g_input_mgr->enable_rumble();
      else
        g_input_mgr->disable_rumble();
      break;
    default:
      break;
  }
}
