#pragma once
// The TOA runner's button prompts on the HUD's agility gauge (the UI root's
// agility test widget): a prompt is the gauge's glyph sweeping towards the
// hotspot over the time a prompt has; a scene that prompts until its end
// keeps the sweep going round; the no-prompt state is the glyph's crossed
// look; a success lights the hotspot, and the gauge takes the next prompt
// once the glow has run. Without a UI root or its gauge there is no widget.
// The answers are filled into the table the mission UI link installs; its
// reset forgets the prompt in hand.

struct mission_ui_services;
void toa_prompt_answers(mission_ui_services& s);
void toa_prompt_forget();
