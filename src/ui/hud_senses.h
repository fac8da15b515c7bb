#pragma once
// The HUD's presentation of the hero's sense mode.

// Starts it (with the shockwave's ring when asked).
// TODO(ui): the sense-mode widgets.
void hud_senses_start(bool with_shockwave);
