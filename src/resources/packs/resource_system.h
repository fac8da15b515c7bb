#pragma once
// The resource system: the table of contents ("ruvade.toc"), the memory
// layouts that divide pack memory into twelve partitions, the pools behind
// them, and the paths of the data folder.

#include <cstdint>
#include <string>

#include "core/strings/mstring.h"

struct ruvade_toc;
struct pack_toc_entry;

// Run once by the app constructor: the partition list and the context lock,
// the table of contents, pool 0's memory and layout 0 (outside the
// pack-building mode), the renderer's handles and the "VRML" section
// handler. A missing or bad table is reported and leaves no partitions.
// Called again, it first stops what the previous start made.
void resource_system_start();
bool resource_system_started();
// Destroys the partitions and frees the table and the pools (process end
// and tests).
void resource_system_stop();

// Reads "ruvade.toc" from the data root whole and fixes it up in place;
// null (reported) when it is missing or does not fit its size.
ruvade_toc* ruvade_toc_load();
// Fixes a table of contents up in bytes the caller owns (16-aligned);
// null (reported) when it does not fit.
ruvade_toc* ruvade_toc_fix_up(uint8_t* bytes, uint32_t size);
// Binary search of the packs by name hash; null when absent.
pack_toc_entry* ruvade_toc_find(const ruvade_toc* toc, uint32_t name_hash);
// True for the version stamp {1, 3061, 3072, 3061}; no reader rejects others.
bool toc_header_matches(const uint32_t words[4]);
// The loaded table, or null.
extern ruvade_toc* g_ruvade_toc;

// Divides pack memory by layout index (the table's forced layout, when
// set, replaces it). Partitions whose descriptor is unchanged are kept;
// the others are emptied, destroyed and made anew. False (reported) for an
// index outside the table or a layout whose pools do not fit the memory.
bool memory_layout_apply(int32_t index);
// The current layout index, -1 before the first.
int32_t memory_layout_current();

// Applies the layout of the level named level_name (compared without regard
// to case) from the "level" descriptor set of partition 0's first slot.
// False (reported) when the set or the level is missing, or when the
// level's layout cannot be applied (select_level_layout_outcome says which).
bool select_level_layout(const char* level_name);
enum class level_selection {
  chosen,
  no_level_set,     // partition 0 holds no level set: there is nothing to choose from
  no_such_level,    // the set is there but does not name the level, or is not fixed up
  layout_refused,   // the level's layout is outside the table or its pools do not fit
};
// What became of the last select_level_layout.
level_selection select_level_layout_outcome();
// The level record chosen by the last select_level_layout, or null.
extern const void* selected_level;

// The data root: the game root folder, or in the pack-building mode its
// "image\\<platform>\\" folder; the pack root is the data root + "packs\\".
mString platform_data_root(uint32_t platform);
mString platform_pack_root(uint32_t platform);
// The pack root, the name and the platform's pack extension.
mString platform_pack_path(const char* pack_name);
// A path the engine built (Windows-shaped, as the platform hands its
// folders out) in the form the user knows it by on this machine: what a
// message names.
std::string resource_path_shown(const char* path);

// Start-up counts of the pools: base, used and size of the two regions.
struct pack_memory_region {
  uint8_t* base;
  uint32_t used;
  uint32_t size;
};
extern pack_memory_region pack_memory_regions[2];
// The shared pack-file handle; never opened (-1).
extern int32_t shared_pack_file;
