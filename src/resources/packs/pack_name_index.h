#pragma once
// A hash index of a fixed-up pack directory by (type, name): every lookup
// by key of a loaded pack goes through its directory, and the directory's
// own order (types in blocks, names sorted within a block, each entry behind
// a pointer) costs a dependent load and an unpredictable branch at every
// halving of a block. The slot that owns the directory keeps the index; the
// directory's fix-up builds it and the directory's release drops it.

#include <cstdint>
#include <vector>

struct pack_directory;
struct resource_entry;

class pack_name_index {
 public:
  // Indexes every entry of every type block of the directory (which the
  // fix-up has checked). The first entry of a (type, name) wins.
  void build(const pack_directory* directory);
  void clear();
  // True when the index was built for this directory and not dropped since.
  bool indexes(const pack_directory* directory) const { return directory != nullptr && directory == indexed_; }
  // The entry of the type and name, or null.
  resource_entry* find(uint32_t type, uint32_t name) const;

 private:
  static uint32_t hash(uint32_t type, uint32_t name) { return (name ^ (type * 0x9E3779B1u)) * 0x85EBCA6Bu; }
  const pack_directory* indexed_ = nullptr;
  uint32_t mask_ = 0;
  std::vector<resource_entry*> slots_;  // open addressing, linear probing; a power of two, at least twice the entries
};
