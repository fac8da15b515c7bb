#pragma once
// A string member that a class's own fix-up reads with mString::unmash_from
// (leaving both cursors as they were when the string is not complete),
// over the mash cursor's streams.

#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/mash/mash_info.h"

// mString::unmash_from with its length from `prefix_section` and its text
// from `text_section` (the same section, or not). Each stream is handed over
// as the bytes from its cursor on, so the reader gets real addresses whatever
// the cursor is measured from (a walk from the origin included); the cursors
// then move by what the reader moved them. False, the string empty and both
// cursors where they were, when the bytes hold no complete, terminated
// string; the caller records that fault. A section other than 0 or 1 records
// mash_fault_bad_section.
bool mash_unmash_string_from(mString& text, mash_info& info, uint32_t prefix_section, uint32_t text_section);
