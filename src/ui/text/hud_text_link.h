#pragma once
// The player interface's displays (trick level, messages) make and drive
// their texts through hud_texts; the UI answers with real IGO3DTexts.

// Installed by register_ui, taken back by unregister_ui.
void hud_text_link_install();
void hud_text_link_reset();
