#pragma once
// Reading a script executable's image in place: the 108-byte record and, in
// stream order, its name, objects (each with its functions and their tracking
// lists, then its member tracking list), global variables (each with its name
// and optional function), string table and code block. Every count, length and
// offset is bounded by the image; then the records are checked against each
// other (indices, tracking and variable offsets as offset + 4 <= size, code
// offsets at instruction starts, jump, switch and prologue-skip targets at
// instruction starts, the code ending on an instruction boundary, instance
// sizes within 16-bit member offsets) and every operand that names a string,
// object or function of the executable against its tables. Bad data is
// reported through debug_printf and the load fails, touching nothing outside
// the image. The link adds the checks that need the native library and the
// master variable files (script/vm/script_linker.h).

#include <cstdint>

#include "script/executable/script_executable_format.h"

struct mash_info;

// The walk behind a record already placed in the data stream; false on a
// stream fault (reported by the cursor).
bool script_executable_unmash(script_executable* exe, mash_info& info);

// The checks of a walked executable; false (with a report naming the
// executable and what is wrong) when any fails.
bool script_executable_check(const script_executable& exe);

// A whole type-9 resource (16-byte header first), at an address aligned to 4
// at least: the record at the first 4-aligned place of the data stream, the
// walk, the checks and the post-load step. Null when the image is refused.
script_executable* script_executable_load_image(uint8_t* bytes, uint32_t size);

// The post-load step: resource word 0, the name, global names and strings
// counted as live strings, object flag 0x10 on every object, executable flags
// 0x8002.
void script_executable_post_unmash(script_executable* exe);

// Function numbering across the object tree: number i below the object's own
// function count names an own function, and from there on the parent's
// function i - count, up the chain. Null past the whole chain. The first form
// reads the parent words as the file's indices (before binding), the second
// as the bound addresses.
script_function* script_function_by_number(const script_executable& exe, uint32_t object, uint32_t number);
script_function* script_function_by_number(const script_object* object, uint32_t number);

// Clears the started flag and releases what the post-load step counted; the
// records stay where they lie in the pack's bytes.
void script_executable_teardown(script_executable* exe);
