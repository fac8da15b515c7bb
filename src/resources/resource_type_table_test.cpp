/*
 * Checks the type table against literal values and against the rules it is derived by, then the
 * lookups on it. Entry 0 and a sample of rows are pinned field by field, loops over 1 to 103 test
 * what holds for every entry, and the rest covers object location, extension lookup and tags. The
 * tests share the process-wide table and change none of it, so they don't depend on their order.
 */
#include "resources/resource_type_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"

namespace {

// A four-letter code has no terminator, so strnlen stops at 4; for "SX" it stops at the first zero
// byte.
std::string code_of(uint32_t type) {
  const char* c = resource_type_table()[type].code;
  return std::string(c, strnlen(c, 4));
}

TEST(ResourceTypeTable, EntryZeroIsTheUnknownType) {
  const resource_type_info& t = resource_type_table()[0];
  EXPECT_STREQ(t.name, "unknown");
  EXPECT_STREQ(t.plural, "unknown");
  EXPECT_EQ(t.data_mode, 0u);
  // Mode 0 goes with version 3072 in the other entries; entry 0 isn't built from a row and keeps
  // 0.
  EXPECT_EQ(t.data_version, 0u);
  EXPECT_EQ(std::memcmp(t.code, "NONE", 4), 0);
  for (int p = 0; p < 3; ++p) {
    EXPECT_STREQ(t.extension[p], "error");
    EXPECT_STREQ(t.directory[p], "error\\");
    EXPECT_EQ(t.directory_hash[p], 0u);
    EXPECT_EQ(t.alignment[p], 4u);
  }
}

// The sample covers the ways entries differ: extensions shared by all platforms, with "PC" at the
// front or the end, in lower case, and the .COLL/.COLB pair; all three data modes; and alignments
// that are 16, larger, or different per platform.
TEST(ResourceTypeTable, Rows) {
  struct row {
    uint32_t index;
    const char* name;
    const char* code;
    const char* ps3;
    const char* pc;
    const char* xe;
    uint32_t mode;
    uint32_t align_ps3, align_pc, align_xe;
    uint8_t a, b, r;
    uint32_t group;
  } rows[] = {
      {1, "descriptor", "DESC", ".DESC", ".DESC", ".DESC", 0, 16, 16, 16, 1, 1, 0, 0},
      {9, "script", "SX", ".PS3SX", ".PCSX", ".XESX", 0, 16, 16, 16, 1, 1, 0, 1},
      {13, "traffic_light_info", "TRAF", ".TRAF_LT_INFPS3", ".TRAF_LT_INFPC", ".TRAF_LT_INFXE", 0, 16, 16, 16, 1, 0, 0, 2},
      {14, "texture", "TEX", ".PS3TEXTURE", ".PCTEXTURE", ".XETEXTURE", 2, 128, 128, 4096, 0, 1, 1, 1},
      {17, "mesh", "MESH", ".PS3MESH", ".PCMESH", ".XEMESH", 2, 128, 128, 128, 0, 1, 1, 1},
      {25, "merged_apk", "MAPK", ".PS3APK", ".PCAPK", ".XEAPK", 2, 4096, 4096, 4096, 1, 0, 0, 0},
      {26, "nal_skeleton_map", "SKMP", ".SKELMAP", ".SKELMAP", ".SKELMAP", 2, 16, 16, 16, 1, 1, 0, 0},
      {34, "QNDECALMATERIAL", "QNDE", ".QNDECALMATERIAL", ".QNDECALMATERIAL", ".QNDECALMATERIAL", 0, 16, 16, 16, 1, 1, 0, 0},
      {82, "slim", "SLIM", ".SLIM", ".SLIM", ".SLIM", 1, 16, 16, 16, 1, 0, 0, 0},
      {89, "scn_entity", "ENS", ".ENS", ".ENS", ".ENS", 0, 64, 64, 64, 1, 0, 0, 2},
      {94, "collision_mesh", "COLL", ".COLB", ".COLL", ".COLB", 1, 16, 16, 16, 0, 1, 0, 1},
      {95, "packfile", "PACK", ".PS3PACK", ".PCPACK", ".XEPACK", 1, 2048, 2048, 2048, 0, 1, 0, 0},
      {99, "sound_toc", "STOC", ".ps3stoc", ".pcstoc", ".xestoc", 0, 128, 16, 16, 1, 0, 0, 0},
      {101, "ise_library", "ISE", ".json_ise", ".json_ise", ".json_ise", 0, 16, 16, 16, 1, 0, 0, 1},
      {103, "pixel_shader", "PS", ".PS3PS", ".PCPS", ".XEPS", 1, 16, 16, 16, 0, 0, 0, 1},
  };
  for (const row& r : rows) {
    const resource_type_info& t = resource_type_table()[r.index];
    EXPECT_STREQ(t.name, r.name) << r.index;
    EXPECT_EQ(code_of(r.index), r.code) << r.index;
    EXPECT_STREQ(t.extension[platform_ps3], r.ps3) << r.index;
    EXPECT_STREQ(t.extension[platform_pc], r.pc) << r.index;
    EXPECT_STREQ(t.extension[platform_xe], r.xe) << r.index;
    EXPECT_EQ(t.data_mode, r.mode) << r.index;
    EXPECT_EQ(t.data_version, r.mode == 0 ? 3072u : 3061u) << r.index;
    EXPECT_EQ(t.alignment[0], r.align_ps3) << r.index;
    EXPECT_EQ(t.alignment[1], r.align_pc) << r.index;
    EXPECT_EQ(t.alignment[2], r.align_xe) << r.index;
    EXPECT_EQ(t.flag_a, r.a) << r.index;
    EXPECT_EQ(t.flag_b, r.b) << r.index;
    EXPECT_EQ(t.renderer_resource, r.r) << r.index;
    EXPECT_EQ(t.group, r.group) << r.index;
  }
  const resource_type_info& coll = resource_type_table()[94];
  EXPECT_STREQ(coll.directory[platform_pc], "COLL\\");
  EXPECT_EQ(coll.directory_hash[platform_pc], compute_string_hash("COLL"));
  EXPECT_STREQ(resource_type_table()[14].directory[platform_ps3], "PS3TEXTURE\\");
}

TEST(ResourceTypeTable, RulesHoldForEveryEntry) {
  int renderer = 0;
  for (uint32_t i = 1; i < resource_type_count; ++i) {
    const resource_type_info& t = resource_type_table()[i];
    for (int p = 0; p < 3; ++p) {
      // This has to stop the test on failure, because the next checks start at extension + 1,
      // which for an empty text would lie past its terminator.
      ASSERT_EQ(t.extension[p][0], '.') << i;
      EXPECT_EQ(std::string(t.directory[p]), std::string(t.extension[p] + 1) + "\\") << i;
      EXPECT_EQ(t.directory_hash[p], compute_string_hash(t.extension[p] + 1)) << i;
    }
    EXPECT_EQ(t.reserved, 0u);
    std::string plural = t.plural;
    // The exception list works one way: a listed name passes with whatever plural it has, which is
    // why three of them are pinned after the loop.
    if (plural != std::string(t.name) + "s") {
      static const char* exceptions[] = {"terrain_types", "fxbinary",   "mesh",          "convex_hull_mesh",
                                         "scn_env_box",   "scn_audio_box", "scn_entity", "entity",
                                         "collision_mesh", "ise_library"};
      bool listed = false;
      for (const char* e : exceptions) listed |= std::strcmp(e, t.name) == 0;
      EXPECT_TRUE(listed) << t.name << " -> " << plural;
    }
    renderer += t.renderer_resource;
    // Bounds 14 to 24 span 11 types. With each flag being 1, the total of 11 checked below then
    // shows that the renderer types fill that range without a gap.
    if (t.renderer_resource) {
      EXPECT_GE(i, 14u);
      EXPECT_LE(i, 24u);
    }
  }
  EXPECT_EQ(renderer, 11);
  EXPECT_STREQ(resource_type_table()[4].plural, "terrain_typeses");
  EXPECT_STREQ(resource_type_table()[92].plural, "entities");
  EXPECT_STREQ(resource_type_table()[15].plural, "fxbinaries");
  EXPECT_EQ(resource_current_platform, platform_pc);
}

TEST(ResourceTypeTable, ObjectOfTheBytesFollowsTheDataMode) {
  alignas(16) uint8_t bytes[64] = {};
  // Bytes 5 to 7 stay 0, so on a little-endian machine the word at 4 reads 32. The other modes
  // must ignore it: raw types give offset 0 and renderer types 8.
  bytes[4] = 32;  // second word: the object's offset
  struct row {
    uint32_t type;
    uint32_t offset;
  } rows[] = {
      {0, 32},  {1, 32},  {92, 32}, {99, 32},                                      // mode 0
      {82, 0},  {83, 0},  {94, 0},  {95, 0},  {96, 0}, {97, 0}, {98, 0}, {102, 0}, {103, 0},  // mode 1
      {14, 8},  {20, 8},  {24, 8},  {25, 8},  {27, 8},                             // mode 2
  };
  for (const row& r : rows) {
    EXPECT_EQ(resource_data_object(r.type, bytes), bytes + r.offset) << r.type;
    EXPECT_EQ(resource_data_object(r.type, bytes, sizeof bytes), bytes + r.offset) << r.type;
  }
  EXPECT_EQ(resource_data_object(14, nullptr), nullptr);
  EXPECT_EQ(resource_data_object(104, bytes), nullptr) << "type outside the table";
  // The largest index goes in through the overload with a size, which must turn it away before
  // indexing the table.
  EXPECT_EQ(resource_data_object(0xFFFFFFFFu, bytes, 64), nullptr);
  // With a size: an object offset past the bytes, or bytes too short to hold
  // the offset word or the renderer's 8-byte prefix.
  EXPECT_EQ(resource_data_object(1, bytes, 32), nullptr);
  EXPECT_EQ(resource_data_object(1, bytes, 6), nullptr);
  EXPECT_EQ(resource_data_object(14, bytes, 7), nullptr);
  EXPECT_EQ(resource_data_object(82, bytes, 0), bytes);
}

// Type 0 stands for no match: unknown text, the empty string, null, and a name without its dot.
// Letter case and platform spelling don't change the result, as the three texture rows show.
TEST(ResourceTypeTable, TypeFromExtension) {
  struct row {
    const char* ext;
    uint32_t type;
  } rows[] = {
      {".DESC", 1},      {".desc", 1},     {".PCTEXTURE", 14}, {".PS3TEXTURE", 14}, {".xetexture", 14},
      {".COLL", 94},     {".COLB", 94},    {".PCPACK", 95},    {".LIP", 73},        {".TRAF_LT_INFXE", 13},
      {".NOPE", 0},      {"", 0},          {"DESC", 0},
  };
  for (const row& r : rows) EXPECT_EQ(resource_type_from_extension(r.ext), r.type) << r.ext;
  EXPECT_EQ(resource_type_from_extension(nullptr), 0u);
  // 201 characters with the dot, more than the 63 that are compared.
  std::string very_long(200, 'A');
  EXPECT_EQ(resource_type_from_extension(("." + very_long).c_str()), 0u);
}

TEST(ResourceTypeTable, TypeOfTag) {
  // Builds a tag as the table does, letters first and zero bytes after, so "FX" equals the code
  // word of type 15.
  auto tag = [](const char* t) {
    uint32_t w = 0;
    std::memcpy(&w, t, strnlen(t, 4));
    return w;
  };
  const char* renderer_codes[] = {"TEX", "FX", "MAT", "MESH", "SKEL", "ASKL", "FONT", "ANIM", "SANM", "MORH", "EFXB"};
  // The codes stand in type order from 14, so position 0 is the texture and position 10 is type
  // 24.
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(resource_type_of_tag(tag(renderer_codes[i])), 14 + i) << renderer_codes[i];
    EXPECT_EQ(resource_type_code_word(14 + i), tag(renderer_codes[i]));
  }
  // The round trip also shows that the tags are distinct: of two types sharing one, at least one
  // would come back as the other.
  for (uint32_t i = 1; i < resource_type_count; ++i) EXPECT_EQ(resource_type_of_tag(resource_type_code_word(i)), i);
  EXPECT_EQ(resource_type_of_tag(tag("QNDE")), 34u);
  EXPECT_EQ(resource_type_of_tag(tag("SMDE")), 0u);
  // Entry 0's own code isn't among the pairs, so it gives 0 as an unknown tag does.
  EXPECT_EQ(resource_type_of_tag(tag("NONE")), 0u);
  EXPECT_EQ(resource_type_of_tag(0), 0u);
}

// The renderer's tags in type order, 1 to 103. Type 34 is the decal
// material's "QNDE", as the type table and every pack name it; the
// renderer-side list once called it "SMDE".
TEST(ResourceTypeTable, TagTableHoldsEveryTypeSortedAndIsBuiltOnce) {
  const char* tags[] = {
      "DESC", "SIN",  "TXT",  "CSV",  "LANG", "DSG",  "STC",  "STCR", "SX",   "GV",   "SV",   "GBMA", "TRAF",
      "TEX",  "FX",   "MAT",  "MESH", "SKEL", "ASKL", "FONT", "ANIM", "SANM", "MORH", "EFXB", "MAPK", "SKMP",
      "CVX",  "VDEP", "TMAP", "ENVI", "LBEH", "GOPT", "EFFC", "QNDE", "PHTP", "COWB", "MMAP", "CTWK", "CLOD",
      "RDPR", "ALLB", "UI3W", "UI3T", "DEPR", "ADJU", "OUTD", "DSKY", "NSKY", "PRLT", "BLPR", "RLPR", "RTPR",
      "RSIF", "MDFL", "MBHF", "CMTF", "QDSC", "QLST", "CONV", "STIF", "SPPG", "SPLC", "NBHI", "JDEF", "PGMS",
      "SSIC", "UGRS", "SBMP", "UICI", "SMPN", "ENPN", "RLOD", "VISE", "SGC",  "LEGO", "QP",   "PATH", "EB",
      "CE",   "QN3L", "STAL", "SLIM", "SLST", "ALS",  "ASG",  "BAI",  "AB",   "BTRG", "ENS",  "AC",   "FXCA",
      "ENT",  "CUT",  "COLL", "PACK", "TREE", "SEED", "WIND", "STOC", "SIDX", "ISE",  "VS",   "PS"};
  static_assert(sizeof(tags) / sizeof(tags[0]) == 103);
  auto word = [](const char* t) {
    uint32_t w = 0;
    std::memcpy(&w, t, strnlen(t, 4));
    return w;
  };
  // tags[0] belongs to type 1, hence i - 1. Going both ways catches a wrong code in a row as well
  // as a wrong index in the pairs.
  for (uint32_t i = 1; i <= 103; ++i) {
    EXPECT_EQ(resource_type_code_word(i), word(tags[i - 1])) << i;
    EXPECT_EQ(resource_type_of_tag(word(tags[i - 1])), i) << tags[i - 1];
  }

  uint32_t count = 0;
  const resource_tag_pair* pairs = resource_tag_pairs(&count);
  ASSERT_EQ(count, 103u);
  // One slot per table index, so a pair's index can be used directly and slot 0 stays unused.
  std::vector<bool> seen(104, false);
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) {  // sorted, no tag twice
      EXPECT_LT(pairs[i - 1].tag, pairs[i].tag) << i;
    }
    // The range checks must stop the test on failure, because the index is the subscript into seen
    // next.
    ASSERT_GE(pairs[i].index, 1u);
    ASSERT_LE(pairs[i].index, 103u);
    // With 103 pairs and indices from 1 to 103, no index twice means that every type is there
    // exactly once.
    EXPECT_FALSE(seen[pairs[i].index]) << pairs[i].index;
    seen[pairs[i].index] = true;
    EXPECT_EQ(pairs[i].tag, resource_type_code_word(pairs[i].index));
  }
  // A second use finds the same table, not a rebuilt or grown one.
  uint32_t again = 0;
  // Compares addresses, so a table built anew elsewhere would fail even with equal contents.
  EXPECT_EQ(resource_tag_pairs(&again), pairs);
  EXPECT_EQ(again, 103u);
}

}  // namespace
