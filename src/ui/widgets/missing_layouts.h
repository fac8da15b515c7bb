#pragma once
// Widgets and texts whose layout is not in any loaded pack fall back to a
// layout of their own. A HUD asks for the same layouts every time it builds
// its widgets, so one line per ask would bury every other message: the asks
// are only counted, and the interface's shut-down reports each missing name
// once with how many times it was asked.
#include <cstdint>

enum class missing_layout_kind : uint8_t { widget, text };

// Counts an ask of a missing layout. True on the first ask of the name and
// kind.
bool note_missing_layout(missing_layout_kind kind, uint32_t name_hash);

// How many times the name was asked for while missing (0: never).
uint32_t missing_layout_asks(missing_layout_kind kind, uint32_t name_hash);
// How many different names are missing, of either kind.
uint32_t missing_layout_count();

// Reports one line per missing name with its count through the debug
// reporter (nothing when none is missing) and forgets them.
void report_missing_layouts();
void forget_missing_layouts();
