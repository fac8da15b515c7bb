#pragma once
// The UI's answers to what the interfaces ask of it (interfaces_ui,
// interfaces/base/interfaces_ui.h): the face-button system's glyphs, the
// health rings and the HUD's texts, installed as one table by register_ui;
// the reset puts back every default.

void interfaces_ui_install();
void interfaces_ui_reset();
