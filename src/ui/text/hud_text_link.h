#pragma once
// The player interface's displays (trick level, messages) make and drive
// their texts through interfaces_ui; the UI answers with real IGO3DTexts.

struct interfaces_ui_services;

// Sets the text members of s (installed by ui/interfaces_ui_link.h).
void hud_text_answers(interfaces_ui_services& s);
