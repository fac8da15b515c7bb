// Damaged pack directories and tables of contents: cuts, byte and word
// damage of small valid images, fixed up by the real code. Each either fits
// (every record, text and resource it points at lies inside the bytes, and
// lookups stay inside the entries) or is refused with a report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/packs/toc_writer.h"
#include "resources/mash/damage_cases.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_system.h"

namespace {

pack_build small_pack() {
  pack_writer w;
  w.add("ALPHA.TXT", 3, text_resource_image("alpha"));
  w.add("BETA.TXT", 3, text_resource_image("be"), true);
  w.add("GAMMA.TXT", 3, text_resource_image("gamma ray"));
  w.add("PLAIN.BIN", 4, std::vector<uint8_t>(12, 7));
  return w.build();
}

TEST(PackCorruption, DamagedDirectoriesFitTheirPartOrAreRefused) {
  const pack_build pack = small_pack();
  const std::vector<uint8_t>& image = pack.part0;
  damage::coverage cov;
  // Every offset of the directory block; the resources before it sampled.
  cov.dense_from = pack.directory_offset;
  cov.dense_to = pack.directory_offset + pack.directory_size;
  int refused = 0, fitted = 0;
  damage::for_each(
      image, 0x5041434Bu,
      [&](const damage::damaged& d) {
        damage::tight_buffer buf(d.bytes);
        debug_capture log;
        pack_directory* dir = pack_directory_fix_up(buf.data(), buf.size(), nullptr, "damaged");
        if (dir == nullptr) {
          ++refused;
          EXPECT_TRUE(log.contains("pack damaged: ")) << d.what << ": refused without a report";
          return;
        }
        ++fitted;
        ASSERT_TRUE(buf.holds(dir, sizeof(pack_directory))) << d.what;
        const uint32_t n = dir->entries.count;
        if (n != 0) {
          ASSERT_TRUE(buf.holds(dir->entries.data, n * 4)) << d.what;
        }
        for (uint32_t i = 0; i < n; ++i) {
          const resource_entry* e = dir->entries[i];
          ASSERT_TRUE(buf.holds(e, sizeof(resource_entry))) << d.what;
          if (e->size == 0) {
            EXPECT_EQ(e->data, nullptr) << d.what << ": entry " << i;
          } else {
            EXPECT_TRUE(buf.holds(e->data, e->size)) << d.what << ": entry " << i;
          }
          if (e->object != nullptr) {
            EXPECT_TRUE(buf.holds(e->object)) << d.what << ": entry " << i;
          }
          if (e->extra != nullptr) {
            EXPECT_TRUE(buf.holds(e->extra, resource_entry_extra_size)) << d.what;
          }
          // Whatever the order, a lookup stays inside the type's block.
          resource_entry* found = dir->find_in_type(resource_key{e->name, e->type});
          if (found != nullptr) {
            EXPECT_TRUE(buf.holds(found, sizeof(resource_entry))) << d.what;
          }
        }
        for (uint32_t t = 0; t < 8; ++t) dir->find_in_type(resource_key{0x12345678u, t});
      },
      cov);
  EXPECT_GT(refused, 0);
  EXPECT_GT(fitted, 0);
}

// Values a damaged header or first-index table most often holds, at each
// field the writer reports.
TEST(PackCorruption, HeaderAndIndexTablesOutsideTheEntriesAreRefused) {
  const pack_build pack = small_pack();
  const uint32_t root = pack.directory_root;
  struct row {
    const char* what;
    uint32_t at;
    uint32_t value;
  } rows[] = {
      {"directory offset past the part", 20, static_cast<uint32_t>(pack.part0.size())},
      {"directory offset inside the header", 20, 4},
      {"directory size past the part", 24, static_cast<uint32_t>(pack.part0.size())},
      {"directory offset + size wrapping", 24, 0xFFFFFFF0u},
      {"first index of type 3 past the entries", root + 24 + 3 * 4, 4},
      {"count of type 3 past the entries", root + 24 + resource_type_count * 4 + 3 * 4, 0x7FFFFFFFu},
      {"entry type outside the table", pack.entry_offsets[0] + 4, 0xFFFFu},
      {"entry bytes past the part", pack.entry_offsets[0] + 12, 0xFFFFFFF0u},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> b = pack.part0;
    std::memcpy(&b[r.at], &r.value, 4);
    damage::tight_buffer buf(b);
    debug_capture log;
    EXPECT_EQ(pack_directory_fix_up(buf.data(), buf.size(), nullptr, "bad"), nullptr) << r.what;
    EXPECT_TRUE(log.contains("pack bad: ")) << r.what;
  }
}

// The directory's link words come from the file as whatever was stored:
// a lookup that misses must not follow a stored parent.
TEST(PackCorruption, AStoredParentIsNotFollowed) {
  const pack_build pack = small_pack();
  std::vector<uint8_t> b = pack.part0;
  const uint32_t garbage = 0x80000000u;
  std::memcpy(&b[pack.directory_root + offsetof(pack_directory, parent)], &garbage, 4);
  damage::tight_buffer buf(b);
  pack_directory* dir = pack_directory_fix_up(buf.data(), buf.size(), nullptr, "stored parent");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->parent, nullptr);
  EXPECT_EQ(dir->search(resource_key{0x12345678u, 3}, nullptr), nullptr);
}

// A block lying over the directory's own records: the fix-up's and the
// handlers' writes into the block (its in-use mark first) would change
// records already checked, here the next entry's offset.
TEST(PackCorruption, ABlockOverTheDirectoryIsRefused) {
  const pack_build pack = small_pack();
  std::vector<uint8_t> b = pack.part0;
  // Entry 0's block begins 4 bytes before entry 1's record, so its in-use
  // byte (12) is that record's offset word (8).
  const uint32_t at = pack.entry_offsets[1] - 4;
  std::memcpy(&b[pack.entry_offsets[0] + 8], &at, 4);
  damage::tight_buffer buf(b);
  debug_capture log;
  EXPECT_EQ(pack_directory_fix_up(buf.data(), buf.size(), nullptr, "over"), nullptr);
  EXPECT_TRUE(log.contains("overlaps the directory")) << log.text();
}

// Two blocks sharing bytes: each handler marks and fixes up its own block
// in place, so one would rewrite the other's loaded object and the unload
// would then release members the load never fixed up (a text freed from
// inside the pack). Refused whether the second block starts inside the
// first or lies wholly within it.
TEST(PackCorruption, BlocksSharingBytesAreRefused) {
  const pack_build pack = small_pack();
  struct row {
    const char* what;
    uint32_t entry;
    uint32_t offset;
  };
  const row rows[] = {
      {"GAMMA starts inside BETA", 2, pack.resource_offsets[1] + 16},
      {"PLAIN at ALPHA's own offset", 3, pack.resource_offsets[0]},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> b = pack.part0;
    std::memcpy(&b[pack.entry_offsets[r.entry] + 8], &r.offset, 4);
    damage::tight_buffer buf(b);
    debug_capture log;
    EXPECT_EQ(pack_directory_fix_up(buf.data(), buf.size(), nullptr, "shared"), nullptr) << r.what;
    EXPECT_TRUE(log.contains("share bytes")) << r.what << ": " << log.text();
  }
  damage::tight_buffer intact(pack.part0);
  EXPECT_NE(pack_directory_fix_up(intact.data(), intact.size(), nullptr, "intact"), nullptr);
}

// Headers and records are read as words where they lie: a directory or a
// block off a word boundary is refused, not read through a misaligned
// pointer.
TEST(PackCorruption, BlocksOffAWordBoundaryAreRefused) {
  const pack_build pack = small_pack();
  struct row {
    const char* what;
    uint32_t at;
    int32_t by;
  } rows[] = {
      {"directory moved by 1", 20, 1},
      {"directory moved by 2", 20, 2},
      {"first entry's block moved by 2", pack.entry_offsets[0] + 8, 2},
      {"last entry's block moved by 1", pack.entry_offsets[3] + 8, 1},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> b = pack.part0;
    uint32_t word;
    std::memcpy(&word, &b[r.at], 4);
    word += r.by;
    std::memcpy(&b[r.at], &word, 4);
    if (r.at == 20) {  // the directory keeps its end inside the part
      std::memcpy(&word, &b[24], 4);
      word -= r.by;
      std::memcpy(&b[24], &word, 4);
    }
    damage::tight_buffer buf(b);
    debug_capture log;
    EXPECT_EQ(pack_directory_fix_up(buf.data(), buf.size(), nullptr, "bad"), nullptr) << r.what;
    EXPECT_TRUE(log.contains("word boundary")) << r.what << ": " << log.text();
  }
}

// An empty resource whose offset names the part's very end (or any byte,
// off a word boundary too): nothing is checked of its offset, so it gets no
// data and a lookup hands out nothing for it, never a pointer one past the
// part.
TEST(PackCorruption, AnEmptyResourceGetsNoDataWhereverItsOffsetPoints) {
  const pack_build pack = small_pack();
  struct row {
    const char* what;
    uint32_t offset;
  } rows[] = {
      {"at the part's end", static_cast<uint32_t>(pack.part0.size())},
      {"inside the first block, off a word boundary", pack.resource_offsets[0] + 3},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> b = pack.part0;
    const uint32_t zero = 0;
    std::memcpy(&b[pack.entry_offsets[3] + 8], &r.offset, 4);
    std::memcpy(&b[pack.entry_offsets[3] + 12], &zero, 4);
    damage::tight_buffer buf(b);
    worldly_pack_slot slot;
    slot.state = pack_slot_read;
    pack_directory* dir = pack_directory_fix_up(buf.data(), buf.size(), &slot, "empty");
    ASSERT_NE(dir, nullptr) << r.what;
    const resource_entry* e = dir->entries[3];
    EXPECT_EQ(e->data, nullptr) << r.what;
    EXPECT_EQ(e->get_data(), nullptr) << r.what;
    uint32_t size = 99;
    EXPECT_EQ(dir->get_resource(resource_key(e->name, e->type), &size, nullptr), nullptr) << r.what;
    // The others are still there.
    EXPECT_NE(dir->get_resource(resource_key(dir->entries[0]->name, dir->entries[0]->type), nullptr, nullptr),
              nullptr)
        << r.what;
  }
}

std::vector<uint8_t> small_toc() {
  toc_writer w;
  toc_pack a;
  a.name = "boot";
  a.part_size0 = 4096;
  toc_pack b;
  b.name = "level_one";
  b.parent_hash = compute_string_hash("boot");
  b.partition = 1;
  b.flags = 1;
  w.packs = {a, b};
  std::sort(w.packs.begin(), w.packs.end(), [](const toc_pack& x, const toc_pack& y) {
    return compute_string_hash(x.name.c_str()) < compute_string_hash(y.name.c_str());
  });
  toc_layout l;
  l.partitions[0] = {0, {0x10000, 0}, 1};
  l.partitions[1] = {2, {0x4000, 0}, 2};
  w.layouts = {l};
  w.pool_size[0] = 0x20000;
  return w.build();
}

// Counts and sizes that would make the boot create slots without end or
// reserve more memory than the address space holds are refused before
// anything is made, with a report.
TEST(PackCorruption, TablesAskingForTooMuchAreRefused) {
  struct row {
    const char* what;
    toc_partition partition;
    uint32_t pool;
    const char* said;
  } rows[] = {
      {"endless slots of no size", {0, {0, 0}, 0xFFFFFFFFu}, 0, "asks for 4294967295 slots"},
      {"257 slots", {0, {0x1000, 0}, 257}, 0x200000, "more than 256"},
      {"a kind no partition has", {7, {0x1000, 0}, 1}, 0x10000, "has kind 7"},
      {"slots beyond the address space", {0, {0x20000000, 0}, 16}, 0x10000, "more than"},
      {"one slot too large", {1, {0xFFFFF000u, 0}, 1}, 0x10000, "more than"},
      {"a pool beyond the address space", {0, {0x1000, 0}, 1}, 0xF0000000u, "larger than"},
  };
  for (const row& r : rows) {
    toc_writer w;
    toc_layout l;
    l.partitions[0] = {0, {0x10000, 0}, 1};
    l.partitions[3] = r.partition;
    w.layouts = {toc_layout{}, l};
    w.pool_size[0] = r.pool;
    const std::vector<uint8_t> image = w.build();
    damage::tight_buffer buf(image);
    debug_capture log;
    EXPECT_EQ(ruvade_toc_fix_up(buf.data(), buf.size()), nullptr) << r.what;
    EXPECT_TRUE(log.contains("ruvade.toc: ")) << r.what;
    EXPECT_TRUE(log.contains(r.said)) << r.what << ": " << log.text();
  }
  // At the limits the table is taken.
  toc_writer w;
  toc_layout l;
  l.partitions[3] = {2, {0x400000, 0}, 256};
  w.layouts = {l};
  w.pool_size[0] = 0x40000000;
  const std::vector<uint8_t> image = w.build();
  damage::tight_buffer buf(image);
  EXPECT_NE(ruvade_toc_fix_up(buf.data(), buf.size()), nullptr);
}

TEST(PackCorruption, DamagedTablesOfContentsFitOrAreRefused) {
  const std::vector<uint8_t> image = small_toc();
  damage::coverage cov;
  cov.all_up_to = 1024;
  int refused = 0, fitted = 0;
  damage::for_each(
      image, 0x544F4321u,
      [&](const damage::damaged& d) {
        damage::tight_buffer buf(d.bytes);
        debug_capture log;
        ruvade_toc* toc = ruvade_toc_fix_up(buf.data(), buf.size());
        if (toc == nullptr) {
          ++refused;
          EXPECT_TRUE(log.contains("ruvade.toc: ")) << d.what << ": refused without a report";
          return;
        }
        ++fitted;
        ASSERT_TRUE(buf.holds(toc, sizeof(ruvade_toc))) << d.what;
        EXPECT_LE(std::strlen(toc->name.c_str()), static_cast<size_t>(toc->name.length())) << d.what;
        for (uint32_t i = 0; i < toc->packs.count; ++i) {
          const pack_toc_entry* e = toc->packs[i];
          ASSERT_TRUE(buf.holds(e, sizeof(pack_toc_entry))) << d.what;
          EXPECT_LE(std::strlen(e->name.c_str()), static_cast<size_t>(e->name.length())) << d.what;
          ruvade_toc_find(toc, e->name_hash);
        }
        for (uint32_t i = 0; i < toc->layouts.count; ++i) {
          const memory_layout* l = toc->layouts[i];
          ASSERT_TRUE(buf.holds(l, sizeof(memory_layout))) << d.what;
          EXPECT_TRUE(buf.holds(l->partitions, sizeof(partition_descriptor) * partition_count)) << d.what;
        }
        ruvade_toc_find(toc, 0x01020304u);
      },
      cov);
  EXPECT_GT(refused, 0);
  EXPECT_GT(fitted, 0);
}

}  // namespace
