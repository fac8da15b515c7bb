#pragma once
// Layout of a merged package ("APKF") once it has been opened: the offsets of
// the stored form have become addresses. All words are 32-bit little-endian.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t apk_magic = 0x464B5041u;  // "APKF"
inline constexpr uint32_t apk_version = 0x107;      // low 16 bits of the version word
inline constexpr uint32_t apk_slot_none = 255;      // a block without data in a section
inline constexpr uint32_t apk_max_slots = 63;
inline constexpr uint32_t apk_entries_end_section = 63;  // fix-up base: the end of the entries
inline constexpr uint32_t apk_list_end = 0xFFFFFFFFu;

enum apk_flag : uint32_t {
  apk_flag_opened = 1u << 0,
  apk_flag_owns_memory = 1u << 1,  // freed as one aligned block from the package start on close
  apk_flag_never_open = 1u << 2,
};

enum apk_section_flag : uint32_t {
  apk_section_from_handler = 1u << 1,  // the base may come from a registered section handler
};

// One four-character tag as a word, characters in memory order.
constexpr uint32_t apk_tag(const char* t) {
  uint32_t w = 0;
  for (int i = 0; i < 4 && t[i]; ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(t[i])) << (8 * i);
  return w;
}

struct apk_header {
  uint32_t magic;
  uint32_t version;
  uint32_t flags;
  uint32_t unused;
  uint32_t section_count;
  uint32_t section_table;  // stored: offset from this field; opened: address
  uint32_t block_list;     // opened: address of the block list (offset 28)
};
static_assert(sizeof(apk_header) == 28);

struct apk_section {
  uint32_t key;
  uint32_t flags;
  uint32_t unused[2];
  uint32_t size;
  uint8_t* data;  // stored: offset from this field
};
static_assert(sizeof(apk_section) == 24);
static_assert(offsetof(apk_section, data) == 20);

// k + 2 words: name, hash, then k slot words (stored: sizes; opened: addresses).
struct apk_entry {
  const char* name;  // stored: offset from this word, 0 for none
  uint32_t hash;
  uint8_t* slot(uint32_t s) const { return reinterpret_cast<uint8_t* const*>(this + 1)[s]; }
};
static_assert(sizeof(apk_entry) == 8);

// 5 + n words; a block whose tag is 0 ends the list.
struct apk_block {
  uint32_t tag;
  uint32_t version;
  uint32_t slots_per_entry;  // k
  apk_entry* entries;        // stored: offset from this word
  uint32_t entry_count;
  // then one word per section: slot << 24 | alignment

  uint32_t section_word(uint32_t j) const { return reinterpret_cast<const uint32_t*>(this + 1)[j]; }
  uint32_t slot_of(uint32_t j) const { return section_word(j) >> 24; }
  uint32_t alignment_of(uint32_t j) const { return section_word(j) & 0xFFFFFFu; }
  uint32_t entry_words() const { return slots_per_entry + 2; }
  apk_entry* entry(uint32_t i) const {
    return reinterpret_cast<apk_entry*>(reinterpret_cast<uint32_t*>(entries) + i * entry_words());
  }
  const apk_block* next(uint32_t section_count) const {
    return reinterpret_cast<const apk_block*>(reinterpret_cast<const uint32_t*>(this) + 5 + section_count);
  }
};
static_assert(sizeof(apk_block) == 20);

// The package as the program passes it around: the header from offset 8.
struct apk_directory {
  uint32_t flags;
  uint32_t unused;
  uint32_t section_count;
  apk_section* sections;
  apk_block* blocks;

  apk_header* header() { return reinterpret_cast<apk_header*>(reinterpret_cast<uint8_t*>(this) - 8); }
};
static_assert(sizeof(apk_directory) == 20);
