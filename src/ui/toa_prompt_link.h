#pragma once
// The TOA runner's button prompts on the HUD's agility gauge (the UI root's
// agility test widget): a prompt is the gauge's glyph sweeping towards the
// hotspot over the time a prompt has; a scene that prompts until its end
// keeps the sweep going round; the no-prompt state is the glyph's crossed
// look; a success lights the hotspot, and the gauge takes the next prompt
// once the glow has run. Without a UI root or its gauge there is no widget.

void toa_prompt_link_install();
void toa_prompt_link_reset();
