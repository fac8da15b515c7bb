#pragma once
// The UI's ten fonts, by index: the text fonts, the pad's button font (2)
// and the keyboard key icons of each language (5 to 9). A text names its
// font by an id 0..9 (10 and 11: none); every index is found in the
// renderer's fonts by the string hash of its name, so a font loaded with a
// later pack is found from then on.

#include <cstdint>

struct nglFont;

inline constexpr int ui_font_count = 10;
inline constexpr int ui_pad_button_font = 2;

// "i_positec" ... "i_button_icons_PC_sp"; null for an index outside 0..9.
const char* ui_font_name(int index);

// The font of the index (null when it is outside 0..9 or not loaded).
nglFont* ui_font(int index);
// A font given by the caller in place of the renderer's for one index
// (null: the renderer's again). Tests and tools set their fonts this way.
void ui_font_override(int index, nglFont* font);
void ui_font_overrides_clear();

// The keyboard icon set of a language (language_index numbering): English
// 5, French 6, German 8, Spanish 9, Italian 7; any other value English.
int button_font_for_language(int32_t language);

// Whether the active input device (the input manager's device in slot 1,
// else the one in slot 0) is the keyboard and mouse. False without a
// manager or a device.
bool ui_keyboard_active();

// The button font's index: the current language's key icons while the
// keyboard is active, else the pad's buttons.
int ui_button_font_index();
