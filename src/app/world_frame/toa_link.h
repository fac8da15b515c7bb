#pragma once
// Hands the TOA runner the hero's events and the pad: the chain's outcome is
// raised on the hero entity, and a prompt's button is down when the input
// manager reads it pressed on the keyboard or the pad. The HUD's prompt
// widget is not answered here (TODO(ui): the front end's button-prompt
// widget), so prompts are allowed whenever their window is open.

void install_toa_services();
void remove_toa_services();
