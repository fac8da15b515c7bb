#pragma once
// Handlers of merged-package contents, registered by the subsystems that own
// each kind of object. Filled at start-up and read while packs load, on the
// main thread; no lock.

#include <cstdint>

struct apk_directory;
struct apk_entry;
struct apk_section;

// Called per entry: (package, entry, one data address per section or null, user).
using apk_entry_fn = void (*)(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
// A section's base address, or null to place it by its own offset.
using apk_section_fixup_fn = uint8_t* (*)(apk_directory* dir, apk_section* section, void* user);
using apk_section_fn = void (*)(apk_directory* dir, apk_section* section, void* user);
// Words 2 and 3 of an external reference (name address, name hash) and its
// type tag -> the referenced object's address.
using apk_reference_resolver = void* (*)(const uint32_t* name_record, uint32_t tag);

struct apk_block_handler {
  uint32_t tag;
  uint32_t version;
  apk_entry_fn load;
  apk_entry_fn unload;
  void* user;
  apk_block_handler* next;
};

struct apk_section_handler {
  uint32_t key;
  apk_section_fixup_fn fixup;
  apk_section_fn setup;
  apk_section_fn release;
  void* user;
  apk_section_handler* next;
};

// New records go to the front; a block is handled by the first record whose
// tag and version both match.
apk_block_handler* apk_register_block_handler(uint32_t tag, uint32_t version, apk_entry_fn load,
                                              apk_entry_fn unload, void* user);
// Removes and frees the first record with both values; nothing when none.
void apk_unregister_block_handler(uint32_t tag, uint32_t version);
apk_block_handler* apk_find_block_handler(uint32_t tag, uint32_t version);

apk_section_handler* apk_register_section_handler(uint32_t key, apk_section_fixup_fn fixup,
                                                  apk_section_fn setup, apk_section_fn release,
                                                  void* user);
apk_section_handler* apk_find_section_handler(uint32_t key);

// The renderer installs the resolver at start-up; until then references
// resolve to null.
void apk_set_reference_resolver(apk_reference_resolver resolver);
void* apk_resolve_reference(const uint32_t* name_record, uint32_t tag);

// The "VRML" base: the merged-package handler points it at its slot's second
// part while it opens a package, and back to null afterwards.
extern uint8_t* apk_vrml_base;
// Registers the "VRML" section handler, whose fix-up answers apk_vrml_base.
apk_section_handler* apk_register_vrml_section_handler();
