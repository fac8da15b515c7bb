/*
 * Opens a merged package in place, runs the registered handlers over its contents and closes it
 * again. Opening first collects every address in a plan, and the stored offsets and sizes are
 * replaced only once all checks have passed. References are then resolved and sections set up
 * before block handlers see any entry. Closing runs the unload handlers, then the section release
 * handlers, and frees the memory last if the package owns it.
 */
#include "resources/apk/apk_package.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "resources/apk/apk_registry.h"

namespace {

uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The layout gives an address one 4-byte word, so a pointer must be 4 bytes wide to fit.
void wrptr(uint8_t* p, const void* a) { std::memcpy(p, &a, sizeof(a)); }

// Everything the opening writes, worked out and checked before it writes.
struct plan {
  struct section {
    uint8_t* base;
    uint32_t size;
    bool in_package;  // placed by its own offset (else by its handler)
  };
  struct block {
    uint32_t pos;          // of word 0
    uint32_t entries_pos;  // of the first entry
    uint32_t count;
    uint32_t words;  // per entry
  };
  // A fix-up may lie in memory supplied by a section handler, which has no package offset, so it
  // is held by address instead.
  struct write {
    uint32_t pos;  // inside the package, or ~0 with `at` set
    uint8_t* at;
    uint8_t* value;
  };
  struct interval {
    uint64_t start, end;
    // 0 table the opening reads or rewrites, 1 name text, 2 fix-up or
    // reference location, 3 section data (handlers write into it)
    int kind;
  };

  uint8_t* p;
  uint32_t size;
  uint32_t n = 0;
  uint32_t table_pos = 0;
  std::vector<section> sections;
  std::vector<block> blocks;
  std::vector<write> writes;  // entries' names and slots, fix-up locations
  std::vector<interval> regions;
  uint32_t entries_end = 0;
  uint32_t fixup_end = 0;

  bool fail(const char* why) {
    debug_printf("apk: refused: %s\n", why);
    return false;
  }
  // Subtracting instead of adding keeps pos + bytes from wrapping. With size 100, 4 bytes at 96
  // fit and 4 bytes at 97 do not; zero bytes at 100 also pass.
  bool inside(uint64_t pos, uint64_t bytes) const { return pos <= size && bytes <= size - pos; }
  void region(uint64_t start, uint64_t bytes, int kind) { regions.push_back({start, start + bytes, kind}); }

  // A terminated text at pos inside the package; its length + 1 or 0.
  uint32_t text_at(uint32_t pos) const {
    if (pos >= size) return 0;
    const void* nul = std::memchr(p + pos, 0, size - pos);
    // Counting the terminator makes an empty text 1, which leaves 0 free to mean failure.
    return nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (p + pos)) + 1 : 0;
  }

  // A fix-up or reference location word: its address, or null when outside.
  uint8_t* location(uint32_t w, bool record) {
    // The top 6 bits pick the section and the low 26 bits a word in it: 0x04000002 is section 1,
    // byte 8. Number 63 stands for the end of the entries, so only sections 0 to 62 can be named
    // this way.
    uint32_t s = w >> 26;
    uint64_t off = static_cast<uint64_t>(w & 0x3FFFFFFu) * 4;
    if (s == apk_entries_end_section) {
      if (!inside(entries_end + off, 4)) return nullptr;
      if (record) region(entries_end + off, 4, 2);
      return p + entries_end + off;
    }
    if (s >= n || off + 4 > sections[s].size) return nullptr;
    uint8_t* at = sections[s].base + off;
    if (record && sections[s].in_package) region(at - p, 4, 2);
    return at;
  }
  // A fix-up target word: the address it stands for, or null when outside.
  uint8_t* target(uint32_t v) const {
    // Unlike a location, a target is not accessed here, so it may equal the very end of its
    // section or of the package.
    uint32_t s = v >> 26;
    uint64_t off = static_cast<uint64_t>(v & 0x3FFFFFFu) * 4;
    if (s == apk_entries_end_section) return entries_end + off <= size ? p + entries_end + off : nullptr;
    if (s >= n || off > sections[s].size) return nullptr;
    return sections[s].base + off;
  }

  bool check_sections(apk_directory* dir) {
    uint32_t field = rd32(p + 20);
    // Offsets count from the field that holds them: a value of 8 in the field at 20 puts the table
    // at 28. The sum wraps at 32 bits, so 0xFFFFFFFC means 4 bytes back.
    table_pos = 20 + field;
    if (table_pos % 4 || !inside(table_pos, static_cast<uint64_t>(n) * sizeof(apk_section)))
      return fail("section table outside the package");
    region(table_pos, static_cast<uint64_t>(n) * sizeof(apk_section), 0);
    sections.resize(n);
    for (uint32_t j = 0; j < n; ++j) {
      uint32_t rec = table_pos + j * sizeof(apk_section);
      auto* record = reinterpret_cast<apk_section*>(p + rec);
      uint32_t flags = rd32(p + rec + 4);
      uint32_t bytes = rd32(p + rec + 16);
      uint8_t* base = nullptr;
      // The handler runs while the record still holds its stored offset. If it returns null, the
      // section falls back to that offset.
      if (flags & apk_section_from_handler) {
        apk_section_handler* h = apk_find_section_handler(rd32(p + rec));
        if (h && h->fixup) base = h->fixup(dir, record, h->user);
      }
      // This base is not compared with the package bounds. The size still comes from the record,
      // so the handler's memory must hold that many bytes.
      if (base != nullptr) {
        sections[j] = {base, bytes, false};
        continue;
      }
      uint32_t pos = rec + 20 + rd32(p + rec + 20);
      if (!inside(pos, bytes)) return fail("section data outside the package");
      region(pos, bytes, 3);
      sections[j] = {p + pos, bytes, true};
    }
    return true;
  }

  bool check_blocks() {
    // One running position per slot, kept across all blocks: the first entry of a later block
    // continues where the previous block's data in that slot stopped.
    uint64_t cursor[apk_max_slots] = {};
    uint32_t pos = 28;
    for (;;) {
      if (!inside(pos, 4)) return fail("block list runs past the package");
      // Only the tag is read at first, because the list ends with a single zero word and not a
      // whole block.
      if (rd32(p + pos) == 0) break;
      uint64_t header_bytes = (5ull + n) * 4;
      if (!inside(pos, header_bytes)) return fail("block runs past the package");
      uint32_t k = rd32(p + pos + 8);
      uint32_t count = rd32(p + pos + 16);
      uint32_t entries_pos = pos + 12 + rd32(p + pos + 12);
      uint64_t words = static_cast<uint64_t>(k) + 2;
      if (entries_pos % 4 || !inside(entries_pos, words * 4 * count))
        return fail("entries outside the package");
      for (uint32_t j = 0; j < n; ++j) {
        uint32_t s = rd32(p + pos + 20 + 4 * j) >> 24;
        // The slot indexes both cursor and the entry's k slot words, so it has to be below both
        // limits.
        if (s != apk_slot_none && (s >= apk_max_slots || s >= k)) return fail("bad entry slot");
      }
      region(pos, header_bytes, 0);
      region(entries_pos, words * 4 * count, 0);
      blocks.push_back({pos, entries_pos, count, static_cast<uint32_t>(words)});
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t e = entries_pos + static_cast<uint32_t>(i * words * 4);
        uint32_t name_off = rd32(p + e);
        if (name_off != 0) {
          uint32_t name_pos = e + name_off;
          uint32_t len = text_at(name_pos);
          if (len == 0) return fail("entry name outside the package");
          region(name_pos, len, 1);
          writes.push_back({e, nullptr, p + name_pos});
        }
        for (uint32_t j = 0; j < n; ++j) {
          uint32_t word = rd32(p + pos + 20 + 4 * j);
          uint32_t s = word >> 24;
          if (s == apk_slot_none) continue;
          uint32_t align = word & 0xFFFFFFu;
          // Rounds up to the alignment: position 20 with alignment 16 becomes 35 / 16 * 16 = 32.
          // An alignment of 0 leaves the position alone.
          if (align) cursor[s] = (cursor[s] + align - 1) / align * align;
          // The slot word still holds a size here; the planned write replaces it with the address.
          // An entry of size 0 also gets an address, which may be the section's end.
          uint32_t bytes = rd32(p + e + 8 + 4 * s);
          if (cursor[s] + bytes > sections[j].size) return fail("entry data outside its section");
          writes.push_back({e + 8 + 4 * s, nullptr, sections[j].base + cursor[s]});
          cursor[s] += bytes;
        }
      }
      pos += static_cast<uint32_t>(header_bytes);
    }
    region(pos, 4, 0);  // the terminating word
    // Fix-ups and reference names use this position as a base. Without blocks it is the byte
    // behind the terminating word.
    if (blocks.empty())
      entries_end = pos + 4;
    else
      entries_end = blocks.back().entries_pos + blocks.back().count * blocks.back().words * 4;
    return true;
  }

  // Runs after check_sections and check_blocks, because locations and targets need the section
  // bases and entries_end.
  bool check_fixups() {
    // The list starts behind the data of the last section placed by its own
    // offset whose handler flag is clear, or behind the section table.
    uint64_t start = table_pos + static_cast<uint64_t>(n) * sizeof(apk_section);
    for (uint32_t j = n; j-- > 0;) {
      uint32_t flags = rd32(p + table_pos + j * sizeof(apk_section) + 4);
      if (!(flags & apk_section_from_handler)) {
        start = (sections[j].base - p) + static_cast<uint64_t>(sections[j].size);
        break;
      }
    }
    // The list is word-aligned, so data ending at 97 puts it at 100.
    start = (start + 3) & ~3ull;
    uint64_t pos = start;
    for (;;) {
      if (!inside(pos, 4)) return fail("fix-up list runs past the package");
      uint32_t w = rd32(p + pos);
      pos += 4;
      if (w == apk_list_end) break;
      uint8_t* at = location(w, true);
      if (at == nullptr) return fail("fix-up location outside its section");
      // The location itself holds the encoded target. It must be decoded before any write, since
      // afterwards the word is an address.
      uint8_t* to = target(rd32(at));
      if (to == nullptr) return fail("fix-up target outside its section");
      writes.push_back({~0u, at, to});
    }
    region(start, pos - start, 0);
    // The reference list follows directly; apk_resolve_references starts reading here.
    fixup_end = static_cast<uint32_t>(pos);

    uint64_t ref = pos;
    for (;;) {
      if (!inside(ref, 4)) return fail("reference list runs past the package");
      if (rd32(p + ref) == apk_list_end) break;
      if (!inside(ref, 16)) return fail("reference runs past the package");
      // A reference is four words: location, tag, name and hash. Its location is only checked and
      // recorded here, as the value comes from the resolver after the package is accepted.
      if (location(rd32(p + ref), true) == nullptr) return fail("reference location outside its section");
      uint32_t name = rd32(p + ref + 8);
      // A set low bit marks an offset from entries_end, and the bit is not part of it: 0x11 means
      // 16 bytes on. A name of 0 is accepted as no name.
      if (name & 1) {
        uint64_t name_pos = entries_end + static_cast<uint64_t>(name & ~1u);
        uint32_t len = name_pos < size ? text_at(static_cast<uint32_t>(name_pos)) : 0;
        if (len == 0) return fail("reference name outside the package");
        region(name_pos, len, 1);
      } else if (name != 0) {
        // A stored address cannot be checked; only offsets are accepted.
        return fail("reference name given as an address");
      }
      region(ref, 16, 0);
      ref += 16;
    }
    region(ref, 4, 0);
    return true;
  }

  // Nothing the opening writes may overlap a table it reads or rewrites.
  bool check_overlaps() {
    // Sorted by start, one pass is enough: a region clashes if it starts before the furthest end
    // seen so far of a kind it may not touch.
    std::sort(regions.begin(), regions.end(),
              [](const interval& a, const interval& b) { return a.start < b.start; });
    uint64_t end[4] = {0, 0, 0, 0};
    for (const interval& r : regions) {
      if (r.end == r.start) continue;
      // Locations lie in section data; sections may share data.
      const bool in_data = r.kind == 2 || r.kind == 3;
      // Names may share text with names, and locations may lie in section data or on each other;
      // other overlaps clash. A fix-up at 40 inside data from 32 to 96 passes, but a table at 40
      // does not. Touching ends pass, since the comparison is strict.
      bool clash = r.start < end[0] || (r.kind != 1 && r.start < end[1]) || (!in_data && r.start < end[2]) ||
                   (!in_data && r.start < end[3]);
      if (clash) return fail("overlapping tables");
      end[r.kind] = std::max(end[r.kind], r.end);
    }
    return true;
  }
};

// Null for a package without sections, so callers check section_count first.
const apk_block* first_block(apk_directory* dir) { return dir->blocks; }

// Reorders the entry's slots by section index, with null where the block has no data. The array is
// refilled for the next entry, so a handler must not keep the pointer to it.
void load_entry(apk_directory* dir, const apk_block* b, apk_entry* e, apk_entry_fn fn, void* user,
                std::vector<uint8_t*>& scratch) {
  scratch.assign(dir->section_count, nullptr);
  for (uint32_t j = 0; j < dir->section_count; ++j) {
    uint32_t s = b->slot_of(j);
    scratch[j] = s == apk_slot_none ? nullptr : e->slot(s);
  }
  fn(dir, e, scratch.data(), user);
}

}  // namespace

apk_directory* apk_open_header(uint8_t* package, uint32_t size, uint8_t** fixup_end,
                               uint8_t** entries_end) {
  *fixup_end = nullptr;
  *entries_end = nullptr;
  if (package == nullptr || size < sizeof(apk_header) || reinterpret_cast<uintptr_t>(package) % 4) {
    debug_printf("apk: refused: no package header\n");
    return nullptr;
  }
  // Only the low 16 bits are compared, so 0x00020107 is accepted too.
  if (rd32(package) != apk_magic || (rd32(package + 4) & 0xFFFF) != apk_version) {
    debug_printf("apk: refused: not a merged package of version 0x107 (magic 0x%08x, version 0x%08x)\n",
                 rd32(package), rd32(package + 4));
    return nullptr;
  }
  auto* header = reinterpret_cast<apk_header*>(package);
  auto* dir = reinterpret_cast<apk_directory*>(package + 8);
  // The package is marked as opened, yet the caller gets null, and no report is printed.
  if (header->flags & apk_flag_never_open) {
    header->flags |= apk_flag_opened;
    return nullptr;
  }
  // Nothing is left to relocate. Both output pointers stay null, which makes
  // apk_resolve_references return at once.
  if (header->section_count == 0) {
    header->flags |= apk_flag_opened;
    header->section_table = 0;
    header->block_list = 0;
    return dir;
  }

  plan pl{package, size};
  pl.n = header->section_count;
  pl.region(0, sizeof(apk_header), 0);
  // The order matters: each check uses results of the ones before it, and the overlap check needs
  // the regions of all three.
  if (!pl.check_sections(dir) || !pl.check_blocks() || !pl.check_fixups() || !pl.check_overlaps())
    return nullptr;

  // Nothing can fail from here on, so the package is never left half converted.
  header->flags |= apk_flag_opened;
  wrptr(package + 20, package + pl.table_pos);
  wrptr(package + 24, package + 28);
  for (uint32_t j = 0; j < pl.n; ++j) wrptr(package + pl.table_pos + j * sizeof(apk_section) + 20, pl.sections[j].base);
  for (const plan::block& b : pl.blocks) wrptr(package + b.pos + 12, package + b.entries_pos);
  for (const plan::write& w : pl.writes) wrptr(w.at ? w.at : package + w.pos, w.value);
  *fixup_end = package + pl.fixup_end;
  *entries_end = package + pl.entries_end;
  return dir;
}

void apk_resolve_references(apk_directory* dir, uint8_t* position, uint8_t* entries_end) {
  if (position == nullptr || rd32(position) == apk_list_end) return;
  uint32_t last_hash = 0, last_tag = 0;
  void* last = nullptr;
  bool have_last = false;
  for (uint8_t* r = position; rd32(r) != apk_list_end; r += 16) {
    uint32_t w = rd32(r);
    uint32_t s = w >> 26;
    uint8_t* base = s == apk_entries_end_section ? entries_end : dir->sections[s].data;
    uint8_t* at = base + static_cast<size_t>(w & 0x3FFFFFFu) * 4;
    uint32_t name = rd32(r + 8);
    // The resolver receives a pointer to the name word, so the name has to be an address before
    // the call.
    if (name & 1) wrptr(r + 8, entries_end + (name & ~1u));
    uint32_t tag = rd32(r + 4);
    uint32_t hash = rd32(r + 12);
    void* result;
    // Only the directly preceding reference is remembered: with one tag, hashes A, A, B, A cause
    // three resolver calls.
    if (have_last && hash == last_hash && tag == last_tag) {
      result = last;
    } else {
      result = apk_resolve_reference(reinterpret_cast<const uint32_t*>(r + 8), tag);
      last_hash = hash;
      last_tag = tag;
      last = result;
      have_last = true;
    }
    wrptr(at, result);
  }
}

void apk_set_up_sections(apk_directory* dir) {
  for (uint32_t j = 0; j < dir->section_count; ++j) {
    apk_section_handler* h = apk_find_section_handler(dir->sections[j].key);
    if (h && h->setup) h->setup(dir, &dir->sections[j], h->user);
  }
}

// All sections are set up before the first load handler runs, so a handler may rely on every
// section.
void apk_load_all(apk_directory* dir) {
  apk_set_up_sections(dir);
  if (dir->section_count == 0) return;
  std::vector<uint8_t*> scratch;
  for (const apk_block* b = first_block(dir); b->tag != 0; b = b->next(dir->section_count)) {
    apk_block_handler* h = apk_find_block_handler(b->tag, b->version);
    if (h == nullptr || h->load == nullptr) continue;
    for (uint32_t i = 0; i < b->entry_count; ++i) load_entry(dir, b, b->entry(i), h->load, h->user, scratch);
  }
}

void apk_load_entries(apk_directory* dir, uint32_t first, uint32_t count) {
  if (dir->section_count == 0 || count == 0) return;
  std::vector<uint8_t*> scratch;
  uint32_t index = 0;
  // Summed in 64 bits so that a huge count cannot wrap; first 5 with count 0xFFFFFFFF loads
  // everything from entry 5 on.
  uint64_t stop = static_cast<uint64_t>(first) + count;
  for (const apk_block* b = first_block(dir); b->tag != 0 && index < stop; b = b->next(dir->section_count)) {
    apk_block_handler* h = apk_find_block_handler(b->tag, b->version);
    for (uint32_t i = 0; i < b->entry_count && index < stop; ++i, ++index) {
      // The index runs over all blocks, and entries without a load handler still count. With
      // blocks of 2 and 3 entries, first 1 and count 2 select the last entry of one and the first
      // of the other.
      if (index < first || h == nullptr || h->load == nullptr) continue;
      load_entry(dir, b, b->entry(i), h->load, h->user, scratch);
    }
  }
}

apk_directory* apk_open(uint8_t* package, uint32_t size) {
  uint8_t* fixup_end;
  uint8_t* entries_end;
  apk_directory* dir = apk_open_header(package, size, &fixup_end, &entries_end);
  if (dir == nullptr) return nullptr;
  // References are patched into section data first, so load handlers find the resolved addresses
  // there.
  apk_resolve_references(dir, fixup_end, entries_end);
  apk_load_all(dir);
  return dir;
}

// Unload handlers run while the section handlers' resources still exist; those are released
// afterwards.
void apk_release(apk_directory* dir) {
  if (dir->section_count == 0) return;
  std::vector<uint8_t*> scratch;
  for (const apk_block* b = first_block(dir); b->tag != 0; b = b->next(dir->section_count)) {
    apk_block_handler* h = apk_find_block_handler(b->tag, b->version);
    if (h == nullptr || h->unload == nullptr) continue;
    for (uint32_t i = 0; i < b->entry_count; ++i) load_entry(dir, b, b->entry(i), h->unload, h->user, scratch);
  }
  for (uint32_t j = 0; j < dir->section_count; ++j) {
    apk_section_handler* h = apk_find_section_handler(dir->sections[j].key);
    if (h && h->release) h->release(dir, &dir->sections[j], h->user);
  }
}

void apk_close(apk_directory* dir) {
  if (dir == nullptr) return;
  apk_release(dir);
  // The directory lies 8 bytes into the package, so the block to free starts before it, and dir is
  // invalid afterwards. Clear the flag beforehand if the memory belongs to someone else.
  if (dir->flags & apk_flag_owns_memory) aligned_free(reinterpret_cast<uint8_t*>(dir) - 8);
}
