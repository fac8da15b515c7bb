/*
 * Answers queries on an opened package by walking its tables in place, without writing or
 * allocating. Block searches step through the list until the block with tag 0, and the length of
 * each step depends on the directory's section count. An entry does not record its block, so the
 * size query first finds the block again from the entry's address.
 */
#include "resources/apk/apk_lookup.h"

namespace {

// A package opened with zero sections has a null block list, so callers test the result before
// reading a tag.
const apk_block* blocks_of(apk_directory* dir) { return dir->section_count ? dir->blocks : nullptr; }

const apk_block* find_block(apk_directory* dir, uint32_t tag) {
  const apk_block* b = blocks_of(dir);
  if (b == nullptr) return nullptr;
  for (; b->tag != 0; b = b->next(dir->section_count))
    if (b->tag == tag) return b;
  return nullptr;
}

// The block whose entries hold this entry, and the entry's index in it.
const apk_block* block_of_entry(apk_directory* dir, const apk_entry* e, uint32_t* index) {
  const apk_block* b = blocks_of(dir);
  if (b == nullptr) return nullptr;
  for (; b->tag != 0; b = b->next(dir->section_count)) {
    auto first = reinterpret_cast<uintptr_t>(b->entries);
    auto at = reinterpret_cast<uintptr_t>(e);
    uintptr_t stride = b->entry_words() * 4u;
    // The address must hit the start of an entry: with 2 slots the stride is 16 bytes, so byte 32
    // is index 2 and byte 20 matches nothing.
    if (at >= first && at < first + b->entry_count * stride && (at - first) % stride == 0) {
      *index = static_cast<uint32_t>((at - first) / stride);
      return b;
    }
  }
  return nullptr;
}

}  // namespace

uint32_t apk_count_entries(apk_directory* dir) {
  uint32_t n = 0;
  const apk_block* b = blocks_of(dir);
  if (b == nullptr) return 0;
  for (; b->tag != 0; b = b->next(dir->section_count)) n += b->entry_count;
  return n;
}

apk_entry* apk_find_block_entries(apk_directory* dir, uint32_t tag) {
  const apk_block* b = find_block(dir, tag);
  return b ? b->entries : nullptr;
}

apk_entry* apk_find_entry(apk_directory* dir, uint32_t name_hash, uint32_t tag) {
  const apk_block* b = find_block(dir, tag);
  if (b == nullptr || b->entry_count == 0) return nullptr;
  if (b->entry(0)->hash == name_hash) return b->entry(0);
  // This and the search below rely on ascending hashes.
  if (name_hash < b->entry(0)->hash || name_hash > b->entry(b->entry_count - 1)->hash) return nullptr;
  uint32_t lo = 0, hi = b->entry_count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t h = b->entry(mid)->hash;
    if (name_hash < h)
      hi = mid;
    else if (name_hash > h)
      lo = mid + 1;
    else
      return b->entry(mid);
  }
  return nullptr;
}

// The entry must belong to the first block with the tag, because the slot number read from that
// block indexes the entry's words.
uint8_t* apk_find_resource(apk_entry* entry, apk_directory* dir, uint32_t tag, uint32_t section) {
  const apk_block* b = find_block(dir, tag);
  if (b == nullptr || entry == nullptr || section >= dir->section_count) return nullptr;
  uint32_t s = b->slot_of(section);
  return s == apk_slot_none ? nullptr : entry->slot(s);
}

uint32_t apk_entry_size(apk_entry* entry, apk_directory* dir, uint32_t section) {
  if (entry == nullptr || section >= dir->section_count) return 0;
  uint32_t index;
  const apk_block* b = block_of_entry(dir, entry, &index);
  if (b == nullptr) return 0;
  uint32_t s = b->slot_of(section);
  if (s == apk_slot_none) return 0;
  uint8_t* at = entry->slot(s);
  uint8_t* next = nullptr;
  if (index + 1 < b->entry_count) {
    next = b->entry(index + 1)->slot(s);
  } else {
    // An empty block has no entry 0 to read, and a block using another slot for this section does
    // not bound this data.
    for (const apk_block* later = b->next(dir->section_count); later->tag != 0 && !next;
         later = later->next(dir->section_count))
      if (later->entry_count != 0 && later->slot_of(section) == s) next = later->entry(0)->slot(s);
  }
  if (next == nullptr) next = dir->sections[section].data + dir->sections[section].size;
  // Alignment padding counts: data at 0 followed by data at 32 gives 32, even if the stored size
  // was 20.
  return static_cast<uint32_t>(next - at);
}

int32_t apk_find_section_index(apk_directory* dir, uint32_t key) {
  for (uint32_t j = 0; j < dir->section_count; ++j)
    if (dir->sections[j].key == key) return static_cast<int32_t>(j);
  return -1;
}
