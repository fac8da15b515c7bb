/*
 * Places one loaded record's blocks in its pack section and turns the offsets stored in them into
 * addresses. The three blocks are taken in order through the section cursor of info, and the entry
 * range is checked before anything is written. A false return therefore leaves a record with
 * blocks unchanged, though the cursor may have moved.
 */
#include "resources/packs/resource_fixup_step.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"

namespace {

uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t word(const uint8_t* block, uint32_t i) {
  uint32_t w;
  std::memcpy(&w, block + i * 4, 4);
  return w;
}
void set_word(uint8_t* block, uint32_t i, uint32_t w) { std::memcpy(block + i * 4, &w, 4); }

}  // namespace

bool resource_fixup_step(resource_fixup_record* record, mash_info* info, uint32_t section) {
  if (record->has_blocks == 0) {
    record->block_64 = 0;
    record->block_56 = 0;
    return true;
  }
  // Each take depends on the one before, so one null test on the last covers all three.
  uint8_t* data = info->take(section, 128, record->data_size);
  uint8_t* b64 = data != nullptr ? info->take(section, 128, 64) : nullptr;
  uint8_t* b56 = b64 != nullptr ? info->take(section, 128, 56) : nullptr;
  if (b56 == nullptr) return false;
  // Summed in 64 bits so a huge count cannot wrap past the check: offset 16 with 2 entries ends at
  // 16 + 64 = 80.
  const uint64_t entries_end = static_cast<uint64_t>(record->entry_offset) + uint64_t{32} * record->entry_count;
  const bool named = record->name_hash != compute_string_hash("");
  if (named && entries_end > record->data_size) {
    debug_printf("resource_fixup_step: %u entries at %u pass the %u-byte data block\n", record->entry_count,
                 record->entry_offset, record->data_size);
    info->fail(mash_fault_overrun);
    return false;
  }
  const uint32_t data_address = address(data);
  record->data_block = data_address;
  record->base += data_address;
  record->block_64 = address(b64);
  // Word 12 holds an offset into the data block until now; a stored 5 becomes data_address + 5,
  // and word 13 takes the finished value.
  set_word(b64, 12, word(b64, 12) + data_address);
  set_word(b64, 13, word(b64, 12));
  set_word(b64, 14, data_address);
  record->block_56 = address(b56);
  if (named) {
    void* found = resource_find(resource_key(record->name_hash, resource_fixup_named_type), nullptr, nullptr);
    // A null result gives 0, which leaves word 5 of the entries as it was.
    const uint32_t add = address(found);
    for (uint32_t i = 0; i < record->entry_count; ++i) {
      uint8_t* entry = data + record->entry_offset + i * 32;
      set_word(entry, 5, word(entry, 5) + add);
    }
  }
  return true;
}
