#pragma once
// The hero's state as a camera mode reads it, through the mode's owner's
// kept look-up of his player interface.

#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/targets/combat_target_hero.h"

inline combat_target_hero_view hero_view_of(const camera_mode& m) {
  combat_target_hero_view v;
  v.pi = m.hero_player();
  return v;
}

// The interface the chooser hands a claim is the hero's: the owner's kept
// lookup answers for it.
inline combat_target_hero_view hero_view_of(const camera_mode& m, player_interface* p) {
  combat_target_hero_view v;
  v.pi = m.hero_player(p);
  return v;
}
