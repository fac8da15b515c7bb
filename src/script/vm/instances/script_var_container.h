#pragma once
// A script variable file: the game variables (saved with the player's
// progress, type 10 "script_gv", ".PCGV") or the shared variables (type 11
// "script_sv", ".PCSV"), each one resource named "master". Compiled code
// addresses the variables by byte offset (linked to addresses); program code
// finds them by name through the records sorted by name hash.

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_vector.h"
#include "script/executable/script_executable_format.h"

struct mash_info;

struct script_var_record {
  uint32_t name_hash;
  int32_t offset;  // file: byte offset (a negative v stands for -v - 1); loaded: the address
};
static_assert(sizeof(script_var_record) == 8);

inline constexpr uint32_t script_var_container_loaded = 0x1;
inline constexpr uint32_t script_var_container_restored = 0x4;

struct script_var_container {
  uint32_t resource_word;
  uint8_t* data;
  uint32_t data_size;
  uint32_t data_flags;  // bit 0: the bytes lie inside the loaded block
  void* storage_block;
  script_record_vector<script_var_record> variables;  // sorted by name hash
  uint32_t reserved40;
  uint32_t flags;

  // The record of a name (hashed case-insensitively), or null.
  script_var_record* find(const char* name) const;
  // The address of the variable of a name, or null.
  uint8_t* find_address(const char* name) const;
  // data + offset when `bytes` bytes fit there, else null.
  uint8_t* at(uint32_t offset, uint32_t bytes = 4) const;
};
static_assert(sizeof(script_var_container) == 48);
static_assert(offsetof(script_var_container, variables) == 20);
static_assert(offsetof(script_var_container, reserved40) == 40);
static_assert(offsetof(script_var_container, flags) == 44);

// The walk of a container's image (at an address aligned to 4, 16-byte
// header first), its checks (every variable's offset + 4 within the data,
// records in name-hash order) and its post-load step; null when refused,
// with a report.
script_var_container* script_var_container_load_image(uint8_t* bytes, uint32_t size);
// The post-load step: resource word 0, the data marked as lying in the
// loaded block, flag 0x1, each record's offset turned into its address,
// flag 0x4 cleared.
void script_var_container_post_unmash(script_var_container* container);
