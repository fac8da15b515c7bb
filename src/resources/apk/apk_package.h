#pragma once
// Opening, loading and closing merged packages.
//
// A package is opened once where it lies. Before anything is written, the
// whole package is checked against its size: header, section table and
// section data, every block and entry (slot numbers, slot data inside its
// section), entry and reference names (terminated inside the package), every
// fix-up location and target and every reference location, and that nothing
// the opening writes overlaps the tables it reads. A package that fails is
// refused (null) and left untouched.

#include <cstdint>

#include "resources/apk/apk_format.h"

// Checks and fixes the package up in place. The package must be 4-aligned.
// *fixup_end receives the address just past the fix-up list's terminator
// (where the reference list starts), *entries_end the address just past the
// last entry. Null for a wrong magic or version, flag bit 2 (which still marks
// the package opened), or a package that fails the checks; both outputs are
// then null.
apk_directory* apk_open_header(uint8_t* package, uint32_t size, uint8_t** fixup_end,
                               uint8_t** entries_end);

// Stores the resolved address at each reference's location; consecutive
// references of the same name hash and tag resolve once. Nothing when the
// position is null or the list is empty.
void apk_resolve_references(apk_directory* dir, uint8_t* position, uint8_t* entries_end);

// The set-up function of each section's handler, in section order.
void apk_set_up_sections(apk_directory* dir);
// apk_set_up_sections, then every entry of every block whose handler has a
// load function.
void apk_load_all(apk_directory* dir);
// Counting entries over all blocks in order: skips `first`, then loads until
// `count` have been counted (an entry without a handler counts, unloaded).
void apk_load_entries(apk_directory* dir, uint32_t first, uint32_t count);

// apk_open_header, apk_resolve_references, apk_load_all.
apk_directory* apk_open(uint8_t* package, uint32_t size);

// Unloads every entry whose block's handler has an unload function, then
// each section handler's release, in section order.
void apk_release(apk_directory* dir);
// apk_release; with flag bit 1 the package's block is freed (aligned_free).
// Nothing for null.
void apk_close(apk_directory* dir);
