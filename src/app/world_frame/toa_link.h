#pragma once
// Hands the TOA runner the hero's events and the pad: the chain's outcome is
// raised on the hero entity, and a prompt's button is down when the input
// manager reads it pressed on the keyboard or the pad. The HUD's prompt
// widget is the interface's own (ui/toa_prompt_link.h).

void install_toa_services();
void remove_toa_services();
