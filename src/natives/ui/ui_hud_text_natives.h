#pragma once
// The script functions that put texts in the HUD's fixed places: the 3-D
// dialog's objective and dialog lines, its title and its two-option
// question (which waits until the dialog closes and answers the option
// chosen), the instructional line and the hint box, each with its queue
// cleared without showing anything. Texts come from the string table by
// id, formatted with the values the script passes, as widget texts are.
// Each does nothing without a front end or without the member it fills.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ui_hud_text_natives();
