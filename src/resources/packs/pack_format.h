#pragma once
// Byte layouts of the pack files and the table of contents as they lie in
// memory once fixed up: pack header, pack directory and its resource
// entries, table-of-contents records and memory layouts. All records are
// plain (no class table): their vectors hold record pointers, and each
// record lies 4-aligned in the data stream behind its vector's slot array.

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/resource_key.h"
#include "resources/resource_type_table.h"

class resource_pack_slot;
struct apk_directory;

// The 20-byte vector of record pointers (the layout of mash_ptr_vector).
template <class T>
struct mash_record_vector {
  uint32_t in_place_extent;
  uint32_t count;
  T** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  T* operator[](uint32_t i) const { return data[i]; }
};
static_assert(sizeof(mash_record_vector<int>) == 20);
static_assert(offsetof(mash_record_vector<int>, owns_elements) == 16);

// One resource of a pack directory: 44 bytes as stored.
struct resource_entry {
  uint32_t name;     // string_hash of the resource name; the key of the search
  uint32_t type;     // resource type index
  uint32_t offset;   // from the start of the pack's first part
  uint32_t size;
  uint32_t unused16;
  uint8_t* data;     // part 0 + offset, set when the pack's parts are in memory; null when empty
  uint32_t unused24;
  void* object;      // resource_data_object(type, data), set with data
  uint8_t* extra;    // optional 32-byte record behind a presence byte
  uint32_t unused36[2];

  // The object of the data by the type's data mode, as the directory's
  // fix-up checked and stored it (load and release work on this one object);
  // null for null data.
  uint8_t* get_data() const { return data != nullptr ? static_cast<uint8_t*>(object) : nullptr; }
  void* get_object() const { return object; }
  uint32_t get_name() const { return name; }
};
static_assert(sizeof(resource_entry) == 44);
static_assert(offsetof(resource_entry, data) == 20);
static_assert(offsetof(resource_entry, object) == 28);
static_assert(offsetof(resource_entry, extra) == 32);

inline constexpr uint32_t resource_entry_extra_size = 32;

// Start of part 0 of every pack.
struct pack_header {
  uint32_t version_stamp[4];
  uint32_t unused;
  uint32_t directory_offset;  // from the start of part 0 to the directory's mashed data
  uint32_t directory_size;
};
static_assert(sizeof(pack_header) == 28);

// The pack directory: the root object of the directory's mashed data.
struct pack_directory {
  uint32_t self;  // the directory's own address once fixed up
  mash_record_vector<resource_entry> entries;  // grouped by type, sorted by name within a type
  uint32_t first_index[resource_type_count];
  uint32_t count[resource_type_count];
  uint8_t type_flag[resource_type_count];  // cleared when the type's handler begins an unload pass
  apk_directory* merged_package;           // set by the merged-package handler
  void* extra;                             // behind a presence byte; read by nothing
  resource_pack_slot* owner;
  pack_directory* parent;
  uint32_t unused[2];

  // The key's entry in its type block, through the owner slot's name index
  // when that indexes this directory, else by binary search of the block;
  // null when absent (or the type is outside the table).
  resource_entry* find_in_type(resource_key key) const;
  // This directory, then its fall-backs: the first slot of partition 1 for a
  // directory of partition 6 when loaded, the parent chain, and every loaded
  // slot of a kind-2 partition. *found (may be null) gets the directory
  // that held the entry.
  resource_entry* search(resource_key key, pack_directory** found) const;
  // False for a name of 0 or a directory whose slot is not in state 2, 3 or
  // 4; else the search. Outputs may be null.
  bool find_entry(resource_key key, uint32_t* size, resource_pack_slot** slot, resource_entry** entry) const;
  // The object of the found entry's data (the one checked at fix-up); null
  // when not found, without data or without a checked object.
  void* get_resource(resource_key key, uint32_t* size, resource_pack_slot** slot) const;
};
static_assert(sizeof(pack_directory) == 984);
static_assert(offsetof(pack_directory, entries) == 4);
static_assert(offsetof(pack_directory, first_index) == 24);
static_assert(offsetof(pack_directory, count) == 440);
static_assert(offsetof(pack_directory, type_flag) == 856);
static_assert(offsetof(pack_directory, merged_package) == 960);
static_assert(offsetof(pack_directory, extra) == 964);
static_assert(offsetof(pack_directory, owner) == 968);
static_assert(offsetof(pack_directory, parent) == 972);

// Fixes the directory of a pack's part 0 up in place and checks it once:
// the directory block inside the part, every entry's type inside the type
// table and its bytes inside the part, each type's first index and count
// inside the entries and holding only that type, the directory and every
// mashed block 4-aligned. Then the entries' data and object pointers are set
// and owner = slot, parent null (the caller links it): a mashed block's object only
// where its handler will fix it up (the first 4-aligned place of its in-place
// section, which its header's root offset must name), else none; a mashed
// block's in-use mark is cleared, as nothing lives on fresh bytes. Null,
// with a report naming the pack, when anything does not fit.
pack_directory* pack_directory_fix_up(uint8_t* part0, uint32_t part_size, resource_pack_slot* slot,
                                      const char* pack_name);

// Flags of a pack's table-of-contents record.
enum pack_toc_flag : uint32_t {
  pack_toc_compressed = 1u << 0,         // the parts are LZO blocks
  pack_toc_shared_pack_file = 1u << 1,   // read through the shared pack-file handle
};

struct pack_toc_entry {
  uint32_t name_hash;
  mString name;
  uint32_t parent;        // name hash of the pack searched after this one; 0 = none
  uint32_t partition;     // partition the pack is meant for
  uint32_t part_size[2];  // bytes in memory of part 0 and part 1
  uint32_t stored_size[2];  // bytes of each part in the file when compressed
  uint32_t unused40[3];
  uint32_t file_offset;   // of part 0 in the pack file; part 1 follows part 0's stored bytes
  uint32_t unused56[2];
  uint32_t toc_value;     // copied into the slot
  uint32_t flags;         // pack_toc_flag
};
static_assert(sizeof(pack_toc_entry) == 72);
static_assert(offsetof(pack_toc_entry, name) == 4);
static_assert(offsetof(pack_toc_entry, parent) == 16);
static_assert(offsetof(pack_toc_entry, part_size) == 24);
static_assert(offsetof(pack_toc_entry, stored_size) == 32);
static_assert(offsetof(pack_toc_entry, file_offset) == 52);
static_assert(offsetof(pack_toc_entry, toc_value) == 64);
static_assert(offsetof(pack_toc_entry, flags) == 68);

inline constexpr uint32_t partition_count = 12;

struct partition_descriptor {
  uint32_t unused;
  uint32_t kind;          // 0 or 1: fixed slots; 2: slots cut from a heap on demand
  uint32_t slot_size[2];  // bytes per slot in pool 0 and pool 1
  uint32_t slot_count;
};
static_assert(sizeof(partition_descriptor) == 20);

struct memory_layout {
  uint32_t unused[4];
  partition_descriptor* partitions;  // 12 descriptors (240 bytes) right behind the record
};
static_assert(sizeof(memory_layout) == 20);
static_assert(sizeof(partition_descriptor) * partition_count == 240);

struct ruvade_toc {
  uint32_t version_stamp[4];
  uint32_t unused;
  uint32_t flags;  // bit 0: the boot packs' streamer runs until settled at once
  mString name;
  mash_record_vector<pack_toc_entry> packs;  // sorted by name hash (unsigned)
  mash_record_vector<memory_layout> layouts;
  int32_t forced_layout;  // -1 = none
  uint32_t pool_size[2];
};
static_assert(sizeof(ruvade_toc) == 88);
static_assert(offsetof(ruvade_toc, name) == 24);
static_assert(offsetof(ruvade_toc, packs) == 36);
static_assert(offsetof(ruvade_toc, layouts) == 56);
static_assert(offsetof(ruvade_toc, forced_layout) == 76);
static_assert(offsetof(ruvade_toc, pool_size) == 80);

// The type index of a pack itself in its slot's key.
inline constexpr uint32_t packfile_type = 95;
