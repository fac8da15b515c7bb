/*
 * Builds small merged packages with apk_writer, opens them from memory and checks the addresses,
 * handler calls and refusals that result. Several tests start from sample(), changing a header
 * field or overwriting a word of the built bytes before opening. Handlers and the resolver are
 * process-wide, so the fixture registers block handlers through handle() and removes them in
 * TearDown, while the recorder keeps what they were called with. The layout filled in by build()
 * gives the byte offsets that the opened package's pointers are compared with.
 */
#include "resources/apk/apk_package.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"

namespace {

// One handler call: the entry's hash and one address per section, null where the block has no data
// in that section.
struct call {
  uint32_t hash;
  std::vector<uint8_t*> sections;
};
struct recorder {
  std::vector<call> loads, unloads;
  int setups = 0, releases = 0;
};

// The address array carries no length, so section_count gives its end; copying it lets a test look
// at the addresses after the load has returned.
void record_load(apk_directory* dir, apk_entry* e, uint8_t** sections, void* user) {
  static_cast<recorder*>(user)->loads.push_back({e->hash, {sections, sections + dir->section_count}});
}
// Kept apart from the loads because an entry can be unloaded without having been loaded, as
// LoadEntriesCountsAcrossBlocks shows.
void record_unload(apk_directory* dir, apk_entry* e, uint8_t** sections, void* user) {
  static_cast<recorder*>(user)->unloads.push_back({e->hash, {sections, sections + dir->section_count}});
}

// The fixture does not reset this; a test that counts sets it to 0 first.
int resolver_calls = 0;
// Ignores the tag, so one name under two tags gets one address and only resolver_calls shows that
// it was asked twice. The low bit keeps the answer from being null even for a hash of 0.
void* count_resolver(const uint32_t* name_record, uint32_t tag) {
  ++resolver_calls;
  // Answers an address made from the hash, so a test can tell names apart.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(name_record[1] | 1u));
}

// Handlers registered for one test and removed after it.
class Apk : public ::testing::Test {
 protected:
  // The registered records hold &rec, which dies with the fixture, so they must go first. Each
  // unregister call removes one record, matching the one handle() added.
  void TearDown() override {
    for (auto [tag, version] : registered) apk_unregister_block_handler(tag, version);
    apk_set_reference_resolver(nullptr);
  }
  void handle(const char* tag, uint32_t version) {
    apk_register_block_handler(apk_tag(tag), version, record_load, record_unload, &rec);
    registered.push_back({apk_tag(tag), version});
  }
  recorder rec;
  std::vector<std::pair<uint32_t, uint32_t>> registered;
};

// Two plain sections; "TEX" v3 with two slots (section 0 at 16-byte
// alignment, section 1), "MESH" v2 with section 0 sharing slot 0, "ANIM"
// with data only in section 1, through slot 1 (cursors run per slot, across
// blocks).
apk_writer sample() {
  apk_writer w;
  w.add_section("MAIN", std::vector<uint8_t>(256, 0));
  w.add_section("GPU ", std::vector<uint8_t>(64, 0));
  // Slot words stand one per section: the position picks the section, the first argument the slot,
  // the second the alignment, and 255 means no data there. The number before them is the slots per
  // entry, and an entry's sizes go by slot. So walk's {0, 10} puts 10 bytes in slot 1, which ANIM
  // maps to GPU.
  auto& tex = w.add_block("TEX", 3, 2, {apk_writer::slot_word(0, 16), apk_writer::slot_word(1)});
  w.add_entry(tex, "brick", {20, 8});
  w.add_entry(tex, "glass", {4, 12});
  w.add_entry(tex, "steel", {16, 0});
  auto& mesh = w.add_block("MESH", 2, 1, {apk_writer::slot_word(0), apk_writer::slot_word(255)});
  w.add_entry(mesh, "car", {24});
  auto& anim = w.add_block("ANIM", 0x20203, 2, {apk_writer::slot_word(255), apk_writer::slot_word(1, 8)});
  w.add_entry(anim, "walk", {0, 10});
  // Locations and targets count 4-byte words. MAIN has 256 / 4 = 64 of them, so words 60 to 63 are
  // its last four, clear of the entries' data; GPU has 16, so word 15 is its last. Section number
  // 63 means the end of the entries.
  w.add_fixup(0, 60, 1, 2);   // MAIN word 60 -> GPU + 8
  w.add_fixup(1, 15, 63, 1);  // GPU word 15 -> the end of the entries + 4
  w.add_reference(0, 61, "TEX", "wall");
  w.add_reference(0, 62, "TEX", "wall");
  w.add_reference(0, 63, "MESH", "wall");
  return w;
}

// Copies the bytes, so the location needs no pointer alignment. The tests read addresses from
// neighbouring 4-byte words, which relies on pointers being 4 bytes wide.
uint8_t* ptr_at(const uint8_t* p) {
  uint8_t* v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

TEST_F(Apk, PackageWithoutSectionsOpensEmpty) {
  // The fifth word, the section count, is 0, so the nonzero words after it are not followed as
  // offsets and both table pointers come out null.
  const uint32_t words[] = {0x464B5041, 0x107, 0, 0, 0, 0x1234, 0x5678};
  fixture_buffer buf(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(words),
                                          reinterpret_cast<const uint8_t*>(words) + sizeof words));
  uint8_t* fixup_end;
  uint8_t* entries_end;
  apk_directory* dir = apk_open_header(buf.data(), buf.size(), &fixup_end, &entries_end);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(dir), buf.data() + 8);
  EXPECT_EQ(dir->flags & apk_flag_opened, apk_flag_opened);
  EXPECT_EQ(dir->sections, nullptr);
  EXPECT_EQ(dir->blocks, nullptr);
  EXPECT_EQ(fixup_end, nullptr);
  EXPECT_EQ(apk_count_entries(dir), 0u);
  EXPECT_EQ(apk_find_block_entries(dir, apk_tag("TEX")), nullptr);
  EXPECT_EQ(apk_find_entry(dir, 1, apk_tag("TEX")), nullptr);
  apk_resolve_references(dir, fixup_end, entries_end);
  apk_load_all(dir);
  apk_close(dir);
  apk_close(nullptr);
}

TEST_F(Apk, VersionHighHalfIsNotRead) {
  // Only the low 16 bits of the version count: 0xABCD0107 leaves 0x107 and opens, while 0x108 and
  // 0x106 miss by one on either side.
  struct row {
    uint32_t magic, version;
    bool opens;
  } rows[] = {{0x464B5041, 0x107, true},     {0x464B5041, 0xABCD0107, true},
              {0x464B5041, 0x108, false},    {0x464B5041, 0x106, false},
              {0x464B5042, 0x107, false}};
  for (const row& r : rows) {
    apk_writer w = sample();
    w.magic = r.magic;
    w.version = r.version;
    std::vector<uint8_t> bytes = w.build();
    fixture_buffer buf(bytes);
    debug_capture log;
    apk_directory* dir = apk_open(buf.data(), buf.size());
    EXPECT_EQ(dir != nullptr, r.opens) << std::hex << r.magic << " " << r.version;
    EXPECT_EQ(log.contains("apk: refused"), !r.opens);
    if (!r.opens) {
      EXPECT_EQ(std::memcmp(buf.data(), bytes.data(), bytes.size()), 0) << "nothing written";
    }
  }
}

TEST_F(Apk, FlagBitTwoIsNeverOpened) {
  apk_writer w = sample();
  w.flags = apk_flag_never_open;
  std::vector<uint8_t> bytes = w.build();
  fixture_buffer buf(bytes);
  EXPECT_EQ(apk_open(buf.data(), buf.size()), nullptr);
  // Byte 8 is the flags word, so the comparison below starts just past it, at 12.
  EXPECT_EQ(buf.u32(8), apk_flag_never_open | apk_flag_opened);
  EXPECT_EQ(std::memcmp(buf.data() + 12, bytes.data() + 12, bytes.size() - 12), 0)
      << "only the opened flag is written";
}

TEST_F(Apk, OpeningPlacesEntriesFixupsAndReferences) {
  handle("TEX", 3);
  apk_set_reference_resolver(count_resolver);
  resolver_calls = 0;
  apk_writer::layout l;
  apk_writer w = sample();
  fixture_buffer buf(w.build(&l), 4096);
  uint8_t* p = buf.data();
  uint8_t* fixup_end;
  uint8_t* entries_end;
  debug_capture log;
  apk_directory* dir = apk_open_header(p, buf.size(), &fixup_end, &entries_end);
  ASSERT_NE(dir, nullptr) << log.text();
  EXPECT_EQ(fixup_end, p + l.references);
  EXPECT_EQ(entries_end, p + l.entries_end);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(dir->sections), p + l.section_table);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(dir->blocks), p + 28);
  uint8_t* main = p + l.section_data[0];
  uint8_t* gpu = p + l.section_data[1];
  EXPECT_EQ(dir->sections[0].data, main);
  EXPECT_EQ(dir->sections[1].data, gpu);

  // Entries in hash order; slot 0 runs over TEX (aligned 16) then MESH.
  apk_entry* brick = apk_find_entry(dir, compute_string_hash("brick"), apk_tag("TEX"));
  apk_entry* glass = apk_find_entry(dir, compute_string_hash("glass"), apk_tag("TEX"));
  apk_entry* steel = apk_find_entry(dir, compute_string_hash("steel"), apk_tag("TEX"));
  apk_entry* car = apk_find_entry(dir, compute_string_hash("car"), apk_tag("MESH"));
  apk_entry* walk = apk_find_entry(dir, compute_string_hash("walk"), apk_tag("ANIM"));
  ASSERT_TRUE(brick && glass && steel && car && walk);
  EXPECT_STREQ(brick->name, "brick");
  EXPECT_STREQ(walk->name, "walk");
  // Entries lie in hash order, not in the order they were added, so the expected offsets can only
  // be worked out after sorting.
  std::vector<apk_entry*> tex_order;
  for (apk_entry* e : {brick, glass, steel}) tex_order.push_back(e);
  std::sort(tex_order.begin(), tex_order.end(), [](apk_entry* a, apk_entry* b) { return a->hash < b->hash; });
  uint32_t sizes0[] = {20, 4, 16};
  uint32_t sizes1[] = {8, 12, 0};
  auto size_of = [&](apk_entry* e, uint32_t* sizes) {
    return e == brick ? sizes[0] : e == glass ? sizes[1] : sizes[2];
  };
  // c0 and c1 follow the cursors of slots 0 and 1. If the hashes ran brick, glass, steel, slot 0
  // would place them at 0, 32 and 48 (20 rounds up to 32, 36 to 48) and end at 64; slot 1 would
  // place them at 0, 8 and 20.
  uint32_t c0 = 0, c1 = 0;
  for (apk_entry* e : tex_order) {
    c0 = (c0 + 15) & ~15u;
    EXPECT_EQ(e->slot(0), main + c0) << e->name;
    EXPECT_EQ(e->slot(1), gpu + c1) << e->name;
    EXPECT_EQ(apk_find_resource(e, dir, apk_tag("TEX"), 0), main + c0);
    c0 += size_of(e, sizes0);
    c1 += size_of(e, sizes1);
  }
  EXPECT_EQ(car->slot(0), main + c0) << "MESH continues slot 0 without alignment";
  EXPECT_EQ(apk_find_resource(car, dir, apk_tag("MESH"), 1), nullptr) << "slot 255";
  // c1 ends at 8 + 12 + 0 = 20 in whatever order the entries come, so walk lies at gpu + 24.
  EXPECT_EQ(walk->slot(1), gpu + ((c1 + 7) & ~7u)) << "slot 1 continues after TEX, aligned 8";

  // Sizes to the next address of the same slot, or to the section's end.
  EXPECT_EQ(apk_entry_size(tex_order[0], dir, 0), tex_order[1]->slot(0) - tex_order[0]->slot(0));
  // Sizes are distances between starts and so include padding: brick, 20 bytes long, reports 32
  // when another TEX entry follows, but 20 when car does, as MESH has no alignment.
  EXPECT_EQ(apk_entry_size(tex_order[2], dir, 0), static_cast<uint32_t>(car->slot(0) - tex_order[2]->slot(0)))
      << "last of its block: the next block's first entry in the same slot";
  EXPECT_EQ(apk_entry_size(car, dir, 0), static_cast<uint32_t>(main + 256 - car->slot(0)));
  EXPECT_EQ(apk_entry_size(car, dir, 1), 0u);
  apk_entry stranger{};
  EXPECT_EQ(apk_entry_size(&stranger, dir, 0), 0u);

  // Fix-ups: section 0 word 60 -> section 1 + 8; section 1 word 15 -> end of entries + 4.
  EXPECT_EQ(ptr_at(main + 240), gpu + 8);
  EXPECT_EQ(ptr_at(gpu + 60), p + l.entries_end + 4);

  // References: the two equal ones resolve once.
  apk_resolve_references(dir, fixup_end, entries_end);
  // Three references, two calls: the second has the hash and tag of the one before it, the third
  // has another tag.
  EXPECT_EQ(resolver_calls, 2);
  uint32_t wall = compute_string_hash("wall");
  EXPECT_EQ(ptr_at(main + 244), reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(wall | 1)));
  EXPECT_EQ(ptr_at(main + 248), ptr_at(main + 244));
  EXPECT_EQ(ptr_at(main + 252), ptr_at(main + 244)) << "a different tag asks again, same answer here";
  // Opening has turned the name field, word 2 of the reference record, from an offset into an
  // address.
  EXPECT_STREQ(reinterpret_cast<const char*>(ptr_at(p + l.references + 8)), "wall");

  EXPECT_EQ(apk_count_entries(dir), 5u);
  EXPECT_EQ(apk_find_section_index(dir, apk_tag("GPU ")), 1);
  EXPECT_EQ(apk_find_section_index(dir, apk_tag("VRML")), -1);
  EXPECT_EQ(apk_find_block_entries(dir, apk_tag("MESH")), car);
  EXPECT_EQ(apk_find_block_entries(dir, apk_tag("FONT")), nullptr);
}

TEST_F(Apk, FindEntryBoundsAndOrder) {
  apk_writer w;
  w.add_section("MAIN", std::vector<uint8_t>(16, 0));
  auto& b = w.add_block("TEX", 3, 1, {apk_writer::slot_word(0)});
  // Setting the hashes by hand gives the table known ascending values, so the search can be probed
  // at exact points.
  for (uint32_t h : {10u, 20u, 30u, 40u, 50u}) {
    w.add_entry(b, "", {0});
    b.entries.back().hash = h;
  }
  fixture_buffer buf(w.build());
  apk_directory* dir = apk_open(buf.data(), buf.size());
  ASSERT_NE(dir, nullptr);
  for (uint32_t h : {10u, 20u, 30u, 40u, 50u}) {
    apk_entry* e = apk_find_entry(dir, h, apk_tag("TEX"));
    ASSERT_NE(e, nullptr) << h;
    EXPECT_EQ(e->hash, h);
    EXPECT_EQ(e->name, nullptr);
  }
  EXPECT_EQ(apk_find_entry(dir, 10, apk_tag("TEX")), apk_find_block_entries(dir, apk_tag("TEX")));
  // 5 lies below the first hash, 25 between two stored ones and 55 above the last, so a search
  // that runs off either end or settles for a neighbour fails here.
  for (uint32_t h : {5u, 25u, 55u, 0xFFFFFFFFu}) EXPECT_EQ(apk_find_entry(dir, h, apk_tag("TEX")), nullptr) << h;
  EXPECT_EQ(apk_find_entry(dir, 10, apk_tag("MESH")), nullptr);
}

TEST_F(Apk, BlocksAreHandledByTagAndVersionTogether) {
  handle("TEX", 3);
  apk_writer w;
  w.allow_repeated_tags = true;
  w.add_section("MAIN", std::vector<uint8_t>(64, 0));
  auto& old_tex = w.add_block("TEX", 2, 1, {apk_writer::slot_word(0)});
  w.add_entry(old_tex, "old", {4});
  auto& tex = w.add_block("TEX", 3, 1, {apk_writer::slot_word(0)});
  w.add_entry(tex, "new", {4});
  auto& font = w.add_block("FONT", 1, 1, {apk_writer::slot_word(0)});
  w.add_entry(font, "plain", {4});
  fixture_buffer buf(w.build());
  apk_directory* dir = apk_open(buf.data(), buf.size());
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(rec.loads.size(), 1u) << "the version-2 TEX block and the FONT block stay unloaded";
  EXPECT_EQ(rec.loads[0].hash, compute_string_hash("new"));
  ASSERT_EQ(rec.loads[0].sections.size(), 1u);
  // A block holds one slot word per section, so stepping to the next block takes the section
  // count.
  const apk_block* second = dir->blocks->next(dir->section_count);
  EXPECT_EQ(rec.loads[0].sections[0], second->entry(0)->slot(0));
  EXPECT_EQ(apk_find_entry(dir, compute_string_hash("new"), apk_tag("TEX")), nullptr)
      << "lookups by tag see the first block with the tag";
  apk_close(dir);
  ASSERT_EQ(rec.unloads.size(), 1u);
  EXPECT_EQ(rec.unloads[0].hash, compute_string_hash("new"));
}

TEST_F(Apk, LoadEntriesCountsAcrossBlocks) {
  handle("TEX", 3);
  handle("ANIM", 0x20203);
  apk_writer w = sample();
  fixture_buffer buf(w.build());
  uint8_t* fixup_end;
  uint8_t* entries_end;
  // Only the header step runs here, so rec.loads shows just what the calls below load.
  apk_directory* dir = apk_open_header(buf.data(), buf.size(), &fixup_end, &entries_end);
  ASSERT_NE(dir, nullptr);
  // Entries: TEX 0-2, MESH 3 (no handler), ANIM 4.
  apk_load_entries(dir, 2, 2);  // TEX #2, MESH (counted, not loaded)
  ASSERT_EQ(rec.loads.size(), 1u);
  // Skips the four entries of TEX and MESH and loads walk; the entries run out long before 128,
  // which simply ends the loading.
  apk_load_entries(dir, 4, 128);
  ASSERT_EQ(rec.loads.size(), 2u);
  EXPECT_EQ(rec.loads[1].hash, compute_string_hash("walk"));
  EXPECT_EQ(rec.loads[1].sections[0], nullptr);
  EXPECT_NE(rec.loads[1].sections[1], nullptr);
  apk_load_entries(dir, 0, 0);
  // Skipping five of five entries leaves nothing to load.
  apk_load_entries(dir, 5, 10);
  EXPECT_EQ(rec.loads.size(), 2u);
  apk_release(dir);
  // Release does not track what was loaded: three TEX entries and walk make 4 unloads after only 2
  // loads, so an unload function must cope with an entry that was never loaded.
  EXPECT_EQ(rec.unloads.size(), 4u);
}

TEST_F(Apk, SectionHandlers) {
  // The registry has no call to remove a section handler, so the contexts and this block are
  // static to outlive the test.
  static uint8_t handler_data[64];
  struct ctx {
    recorder rec;
    uint8_t* base;
  };
  static ctx with_base{{}, handler_data};
  static ctx without_base{{}, nullptr};
  auto fixup = [](apk_directory*, apk_section*, void* user) { return static_cast<ctx*>(user)->base; };
  auto setup = [](apk_directory*, apk_section*, void* user) { ++static_cast<ctx*>(user)->rec.setups; };
  auto release = [](apk_directory*, apk_section*, void* user) { ++static_cast<ctx*>(user)->rec.releases; };
  apk_register_section_handler(apk_tag("HAS1"), fixup, setup, release, &with_base);
  apk_register_section_handler(apk_tag("NUL1"), fixup, setup, release, &without_base);

  apk_writer w;
  w.add_section("HAS1", std::vector<uint8_t>(32, 0), apk_section_from_handler);
  w.add_section("NUL1", std::vector<uint8_t>(32, 0), apk_section_from_handler);
  w.add_section("NOH1", std::vector<uint8_t>(32, 0), apk_section_from_handler);
  w.add_section("HAS1", std::vector<uint8_t>(32, 0));  // flag clear: its own offset
  w.add_fixup(0, 2, 3, 1);
  // The handler's block, not the file, holds the location's target word.
  const uint32_t target = apk_writer::encode(3, 1);
  std::memcpy(handler_data + 8, &target, 4);
  apk_writer::layout l;
  fixture_buffer buf(w.build(&l));
  apk_directory* dir = apk_open(buf.data(), buf.size());
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->sections[0].data, handler_data);
  EXPECT_EQ(dir->sections[1].data, buf.data() + l.section_data[1]) << "handler answered 0";
  EXPECT_EQ(dir->sections[2].data, buf.data() + l.section_data[2]) << "no handler";
  EXPECT_EQ(dir->sections[3].data, buf.data() + l.section_data[3]);
  EXPECT_EQ(ptr_at(handler_data + 8), buf.data() + l.section_data[3] + 4) << "fix-up inside the handler's block";
  // HAS1 occurs twice. The section flag decides only where the base comes from, so set-up and
  // release run for section 3 as well.
  EXPECT_EQ(with_base.rec.setups, 2);
  EXPECT_EQ(without_base.rec.setups, 1);
  apk_close(dir);
  EXPECT_EQ(with_base.rec.releases, 2);

  // The "VRML" section takes the current base while a package opens.
  apk_register_vrml_section_handler();
  apk_writer v;
  v.add_section("VRML", std::vector<uint8_t>(16, 0), apk_section_from_handler);
  std::vector<uint8_t> bytes = v.build();
  alignas(16) static uint8_t part[16];
  // The base is set for one opening and cleared right after, so the second package, built from the
  // same bytes, falls back to its own section data.
  apk_vrml_base = part;
  fixture_buffer a(bytes);
  apk_directory* d = apk_open(a.data(), a.size());
  apk_vrml_base = nullptr;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->sections[0].data, part);
  fixture_buffer b(bytes);
  d = apk_open(b.data(), b.size());
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->sections[0].data, part);
}

TEST_F(Apk, PackageOwningItsMemoryIsFreedOnClose) {
  apk_writer w = sample();
  w.flags = apk_flag_owns_memory;
  std::vector<uint8_t> bytes = w.build();
  // Has to come from aligned_alloc, because apk_close hands the block to aligned_free. This
  // allocator takes the size first, then the alignment.
  auto* block = static_cast<uint8_t*>(aligned_alloc(bytes.size(), 16, 0));
  std::memcpy(block, bytes.data(), bytes.size());
  apk_directory* dir = apk_open(block, static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(dir, nullptr);
  apk_close(dir);  // the sanitizer build checks the block went back
}

// Each damage is refused, and the package is left exactly as it was.
TEST_F(Apk, DamagedPackagesAreRefusedUntouched) {
  // Every sample() build has the same layout, so offsets taken from this one hold for the fresh
  // build that each row damages.
  apk_writer::layout l;
  sample().build(&l);
  const uint32_t tex_block = l.block_pos[0], mesh_block = l.block_pos[1];
  // Makes a function that overwrites one 4-byte word; it captures by value because both arguments
  // are gone when the row runs. Table offsets count from the word that holds them, hence the
  // subtraction of that word's own position in the rows.
  auto set = [](uint32_t at, uint32_t v) {
    return [=](std::vector<uint8_t>& b) { std::memcpy(&b[at], &v, 4); };
  };
  // A location or target holds the section number from bit 26 up and the word index below. So
  // location 64 is the first word after MAIN's words 0 to 63, target (1 << 26) | 17 lies past
  // GPU's 16 words, and 5 and 9 name sections in a package that has two.
  struct row {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } rows[] = {
      {"section table past the end", set(20, 0x10000)},
      {"section table before the start", set(20, 0xFFFFFF00u)},
      {"section table misaligned", set(20, l.section_table - 20 + 2)},
      {"section count too large", set(16, 1000)},
      {"section data past the end", set(l.section_table + 20, 0x10000)},
      {"section size too large", set(l.section_table + 16, 0x10000)},
      {"entries past the end", set(tex_block + 12, 0x10000)},
      {"entry count too large", set(tex_block + 16, 1000)},
      {"slots per entry too large", set(tex_block + 8, 0x40000000)},
      {"slot not below k", set(tex_block + 20, apk_writer::slot_word(2))},
      {"slot 63", set(mesh_block + 20, apk_writer::slot_word(63))},
      {"entry data past its section", set(l.entries_pos[0] + 8, 1000)},
      {"entry name past the end", set(l.entries_pos[0], 0x10000)},
      {"entries overlapping another block's", set(mesh_block + 12, l.entries_pos[0] - (mesh_block + 12))},
      {"entries moved onto the section table", set(mesh_block + 12, l.section_table - (mesh_block + 12))},
      {"fix-up location in a missing section", set(l.fixup_list, (5u << 26) | 1)},
      {"fix-up location past its section", set(l.fixup_list, 64)},
      {"fix-up location over the fix-up list", set(l.fixup_list, (63u << 26) | ((l.fixup_list - l.entries_end) / 4))},
      {"fix-up target past its section", set(l.section_data[0] + 240, (1u << 26) | 17)},
      {"fix-up target in a missing section", set(l.section_data[0] + 240, (9u << 26))},
      {"reference location past its section", set(l.references, 300)},
      {"reference name past the end", set(l.references + 8, 0x10001)},
      {"reference name as an address", set(l.references + 8, 0x12345678)},
      {"fix-up list not ended", [&](std::vector<uint8_t>& b) {
         // Zeroes everything from the list to the end of the package. Zero is a location, section
         // 0 word 0, so no terminator is left to find.
         for (uint32_t at = l.fixup_list; at + 4 <= b.size(); at += 4) std::memcpy(&b[at], "\x00\x00\x00\x00", 4);
       }},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> bytes = sample().build();
    r.damage(bytes);
    fixture_buffer buf(bytes);
    debug_capture log;
    EXPECT_EQ(apk_open(buf.data(), buf.size()), nullptr) << r.what;
    EXPECT_TRUE(log.contains("apk: refused")) << r.what;
    EXPECT_EQ(std::memcmp(buf.data(), bytes.data(), bytes.size()), 0) << r.what << ": bytes changed";
  }
  // Tables inside a section's data, where handlers write.
  {
    // Points MESH's entries at the start of MAIN's data. Those bytes lie inside the package and
    // are zeros, so range checks alone would not catch it; the log text ties the refusal to the
    // overlap check.
    std::vector<uint8_t> bytes = sample().build();
    set(mesh_block + 12, l.section_data[0] - (mesh_block + 12))(bytes);
    fixture_buffer buf(bytes);
    debug_capture log;
    EXPECT_EQ(apk_open(buf.data(), buf.size()), nullptr);
    EXPECT_TRUE(log.contains("overlapping tables"));
  }
  // Every cut short of the reference list's end.
  std::vector<uint8_t> whole = sample().build();
  // Three references of four words and a terminator word make 13 words; the loop stops before the
  // cut that would keep the whole list.
  for (uint32_t keep = 0; keep < l.references + 4 * 13; keep += 4) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + keep);
    fixture_buffer buf(bytes);
    EXPECT_EQ(apk_open(buf.data(), buf.size()), nullptr) << "cut to " << keep;
  }
  // A misaligned package.
  std::vector<uint8_t> shifted(whole.size() + 1);
  // Puts the intact package one byte into the buffer, so that only its alignment is wrong.
  std::memcpy(shifted.data() + 1, whole.data(), whole.size());
  fixture_buffer buf(shifted);
  EXPECT_EQ(apk_open(buf.data() + 1, buf.size() - 1), nullptr);
}

}  // namespace
