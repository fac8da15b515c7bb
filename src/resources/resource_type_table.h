#pragma once
// The process-wide table of resource types: 104 entries, indices 0 to 103,
// index 0 the "unknown" type. Built once before main and never changed.

#include <cstdint>

enum resource_platform : uint32_t { platform_ps3 = 0, platform_pc = 1, platform_xe = 2 };

inline constexpr uint32_t resource_type_count = 104;

// Where the loaded object lies in a resource's bytes.
enum resource_data_mode : uint32_t {
  resource_data_mashed = 0,    // at the offset the resource's second word holds
  resource_data_raw = 1,       // at the first byte
  resource_data_renderer = 2,  // 8 bytes after the first byte
};

// Version of each data kind: 1, raw/renderer data, mashed data, raw/renderer
// data again. The same four words start the table of contents and every pack.
inline constexpr uint32_t resource_version_stamp[4] = {1, 3061, 3072, 3061};

struct resource_type_info {
  const char* name;
  const char* plural;
  uint32_t data_mode;
  uint32_t data_version;  // 3072 for mode 0, 3061 for modes 1 and 2 (0 for index 0)
  char code[4];           // four-character code, zero-padded when shorter
  uint8_t flag_a;
  uint8_t flag_b;
  uint8_t renderer_resource;  // 1: the renderer keeps these in its own directory
  uint32_t group;
  uint32_t reserved;
  uint32_t alignment[3];         // per platform
  const char* extension[3];      // with the leading dot
  uint32_t directory_hash[3];    // string_hash of the directory name without its backslash
  const char* directory[3];      // with a trailing backslash
};

// The table, indexed by type (0 to 103).
const resource_type_info* resource_type_table();

// The platform every per-platform choice uses; the app sets it to PC.
extern uint32_t resource_current_platform;

// True for 0 to 103. Indices read from files are checked with it.
inline bool resource_type_valid(uint32_t type) { return type < resource_type_count; }

// The type's code as a little-endian word (the merged-package block tag).
uint32_t resource_type_code_word(uint32_t type);

// The loaded object in a resource's bytes: null for null bytes; else by the
// type's data mode p + (u32 at p + 4), p + 8, or p. A type outside the table
// gives null.
uint8_t* resource_data_object(uint32_t type, uint8_t* p);
// The same for bytes of a known size: null as well when the object would not
// start inside them.
uint8_t* resource_data_object(uint32_t type, uint8_t* p, uint32_t size);

// Type of a file-name extension (dot included): the text, at most 63
// characters, upper-cased, compared exactly with the extension columns of
// every platform, column by column, entries in order; 0 when none matches.
uint32_t resource_type_from_extension(const char* extension);

// Type whose code is this tag (characters in memory order, remaining bytes 0);
// 0 when none.
uint32_t resource_type_of_tag(uint32_t tag);

// The tag table behind resource_type_of_tag: one (tag, index) pair for each
// type 1 to 103, sorted by tag (unsigned), built once on first use.
struct resource_tag_pair {
  uint32_t tag;
  uint32_t index;
};
inline constexpr uint32_t resource_tag_pair_count = resource_type_count - 1;
const resource_tag_pair* resource_tag_pairs(uint32_t* count);
