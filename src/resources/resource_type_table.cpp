/*
 * Builds the table of resource types from compact PC-side rows and answers lookups on it by index,
 * extension and tag. built_table fills one entry per type, deriving plurals, versions, alignments,
 * the other platforms' extensions, directories and hashes; table() constructs it once. The tag
 * pairs are a second, sorted view made from the finished table on first use. Both are read without
 * locks, since nothing here writes to them after construction. Index 0 is the unknown type and
 * also the answer to a failed lookup.
 */
#include "resources/resource_type_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"

uint32_t resource_current_platform = platform_pc;

namespace {

// How the other platforms' extensions follow from the PC one.
enum variants : uint8_t {
  same,       // one extension for all three
  pc_named,   // "PC" ("pc") becomes "PS3"/"XE" ("ps3"/"xe")
  coll_colb,  // ".COLL" on PC, ".COLB" elsewhere
};

// The hand-written part of an entry. Row i - 1 describes type i, so a row's position is its type
// index, and inserting one in the middle renumbers the types after it.
struct type_row {
  const char* name;
  const char* code;
  const char* pc_extension;
  uint8_t mode, flag_a, flag_b, renderer, group;
  variants platforms;
};

// Entries 1 to 103.
constexpr type_row rows[] = {
    {"descriptor", "DESC", ".DESC", 0, 1, 1, 0, 0, same},  // 1
    {"sin", "SIN", ".SIN", 0, 1, 0, 0, 0, same},  // 2
    {"textfile", "TXT", ".TXT", 0, 1, 1, 0, 0, same},  // 3
    {"terrain_types", "CSV", ".CSV", 0, 1, 1, 0, 0, same},  // 4
    {"language", "LANG", ".LANG", 0, 1, 1, 0, 0, same},  // 5
    {"district_graph", "DSG", ".DSG", 0, 1, 0, 0, 0, same},  // 6
    {"speedtree_coll", "STC", ".STC", 0, 1, 0, 0, 1, same},  // 7
    {"speedtree_coll_refs", "STCR", ".PCSTCR", 0, 1, 0, 0, 2, pc_named},  // 8
    {"script", "SX", ".PCSX", 0, 1, 1, 0, 1, pc_named},  // 9
    {"script_gv", "GV", ".PCGV", 0, 1, 1, 0, 0, pc_named},  // 10
    {"script_sv", "SV", ".PCSV", 0, 1, 1, 0, 0, pc_named},  // 11
    {"GenBlockMap", "GBMA", ".GBMAP", 0, 1, 1, 0, 0, same},  // 12
    {"traffic_light_info", "TRAF", ".TRAF_LT_INFPC", 0, 1, 0, 0, 2, pc_named},  // 13
    {"texture", "TEX", ".PCTEXTURE", 2, 0, 1, 1, 1, pc_named},  // 14
    {"fxbinary", "FX", ".PCFX", 2, 0, 1, 1, 1, pc_named},  // 15
    {"material", "MAT", ".PCMATERIAL", 2, 0, 1, 1, 1, pc_named},  // 16
    {"mesh", "MESH", ".PCMESH", 2, 0, 1, 1, 1, pc_named},  // 17
    {"ngl_skeleton", "SKEL", ".PCNGLSKELETON", 2, 0, 1, 1, 0, pc_named},  // 18
    {"nal_skeleton", "ASKL", ".PCSKEL", 2, 0, 1, 1, 1, pc_named},  // 19
    {"ngl_font", "FONT", ".PCFONT", 2, 0, 1, 1, 0, pc_named},  // 20
    {"animation", "ANIM", ".PCANIM", 2, 0, 1, 1, 1, pc_named},  // 21
    {"scene_animation", "SANM", ".PCSANIM", 2, 0, 1, 1, 1, pc_named},  // 22
    {"morph", "MORH", ".PCMORPH", 2, 0, 1, 1, 0, pc_named},  // 23
    {"efx", "EFXB", ".PCEFXB", 2, 0, 1, 1, 1, pc_named},  // 24
    {"merged_apk", "MAPK", ".PCAPK", 2, 1, 0, 0, 0, pc_named},  // 25
    {"nal_skeleton_map", "SKMP", ".SKELMAP", 2, 1, 1, 0, 0, same},  // 26
    {"convex_hull_mesh", "CVX", ".PCCVX", 2, 0, 1, 0, 1, pc_named},  // 27
    {"vehicle_model_depot", "VDEP", ".VDEPOT", 0, 1, 1, 0, 0, same},  // 28
    {"TILEMAP", "TMAP", ".TILEMAP", 0, 1, 1, 0, 0, same},  // 29
    {"ENVIRONMENT", "ENVI", ".ENVIRONMENT", 0, 1, 1, 0, 0, same},  // 30
    {"LIGHTBEHAVIOR", "LBEH", ".LIGHTBEHAVIOR", 0, 1, 1, 0, 0, same},  // 31
    {"GRAPHICSOPTIONS", "GOPT", ".GRAPHICSOPTIONS", 0, 1, 1, 0, 0, same},  // 32
    {"EFFECTCONTAINER", "EFFC", ".EFFECTCONTAINER", 0, 1, 1, 0, 0, same},  // 33
    {"QNDECALMATERIAL", "QNDE", ".QNDECALMATERIAL", 0, 1, 1, 0, 0, same},  // 34
    {"PHATPALETTE", "PHTP", ".PHATPALETTE", 0, 1, 1, 0, 0, same},  // 35
    {"COWBELL", "COWB", ".COWBELL", 0, 1, 1, 0, 1, same},  // 36
    {"MESHMAP", "MMAP", ".MESHMAP", 0, 1, 1, 0, 0, same},  // 37
    {"CLOUDTWEAK", "CTWK", ".CLOUDTWEAK", 0, 1, 1, 0, 0, same},  // 38
    {"CITYLODS", "CLOD", ".CITYLODS", 0, 1, 1, 0, 0, same},  // 39
    {"QNROADPARAM", "RDPR", ".QNROADPARAM", 0, 1, 1, 0, 1, same},  // 40
    {"ALLBUILDINGS", "ALLB", ".ALLBUILDINGS", 0, 1, 1, 0, 0, same},  // 41
    {"UIP3DW", "UI3W", ".UIP3DW", 0, 1, 1, 0, 0, same},  // 42
    {"UIP3DT", "UI3T", ".UIP3DT", 0, 1, 1, 0, 0, same},  // 43
    {"QNDECALPARAM", "DEPR", ".QNDECALPARAM", 0, 1, 1, 0, 0, same},  // 44
    {"ADJUSTMENTLAYERSLIBRARY", "ADJU", ".ADJUSTMENTLAYERSLIBRARY", 0, 1, 1, 0, 0, same},  // 45
    {"OUTDOORS", "OUTD", ".OUTDOORS", 0, 1, 1, 0, 0, same},  // 46
    {"DAYSKYCOLOR", "DSKY", ".DAYSKYCOLOR", 0, 1, 1, 0, 0, same},  // 47
    {"NIGHTSKYCOLOR", "NSKY", ".NIGHTSKYCOLOR", 0, 1, 1, 0, 0, same},  // 48
    {"PRELIGHT", "PRLT", ".PRELIGHT", 0, 1, 1, 0, 1, same},  // 49
    {"QNBUILDINGLODPARAM", "BLPR", ".QNBUILDINGLODPARAM", 0, 1, 1, 0, 0, same},  // 50
    {"QNROADLODPARAM", "RLPR", ".QNROADLODPARAM", 0, 1, 1, 0, 0, same},  // 51
    {"QNRETROFITPARAM", "RTPR", ".QNRETROFITPARAM", 0, 1, 1, 0, 0, same},  // 52
    {"JSON_REGIONINFO", "RSIF", ".JSON_REGIONINFO", 0, 1, 1, 0, 0, same},  // 53
    {"JSON_METERDATA", "MDFL", ".JSON_METERDATA", 0, 1, 1, 0, 0, same},  // 54
    {"JSON_METERBEHAVIOR", "MBHF", ".JSON_METERBEHAVIOR", 0, 1, 1, 0, 0, same},  // 55
    {"JSON_COMBOMOVEINFO", "CMTF", ".JSON_COMBOMOVEINFO", 0, 1, 1, 0, 0, same},  // 56
    {"JSON_QUESTDESC", "QDSC", ".JSON_QUESTDESC", 0, 1, 1, 0, 0, same},  // 57
    {"JSON_QUESTLIST", "QLST", ".JSON_QUESTLIST", 0, 1, 1, 0, 0, same},  // 58
    {"JSON_CONVERSATION", "CONV", ".JSON_CONVERSATION", 0, 1, 1, 0, 0, same},  // 59
    {"JSON_SPAWNTABLE", "STIF", ".JSON_SPAWNTABLE", 0, 1, 1, 0, 0, same},  // 60
    {"JSON_SPAWNPROGRESSION", "SPPG", ".JSON_SPAWNPROGRESSION", 0, 1, 1, 0, 0, same},  // 61
    {"JSON_SPAWNPOINTS", "SPLC", ".JSON_SPAWNPOINTS", 0, 1, 1, 0, 0, same},  // 62
    {"JSON_NEIGHBORHOODINFO", "NBHI", ".JSON_NEIGHBORHOODINFO", 0, 1, 1, 0, 0, same},  // 63
    {"JSON_DEF_VALUES", "JDEF", ".JSON_DEF_VALUES", 0, 1, 1, 0, 0, same},  // 64
    {"JSON_PROGRESSMESSAGES", "PGMS", ".JSON_PROGRESSMESSAGES", 0, 1, 1, 0, 0, same},  // 65
    {"JSON_SPAWNITEMS", "SSIC", ".JSON_SPAWNITEMS", 0, 1, 1, 0, 0, same},  // 66
    {"JSON_UPGRADES", "UGRS", ".JSON_UPGRADES", 0, 1, 1, 0, 1, same},  // 67
    {"JSON_SOUNDMAP", "SBMP", ".JSON_SOUNDMAP", 0, 1, 1, 0, 0, same},  // 68
    {"JSON_UICHARINFO", "UICI", ".JSON_UICHARINFO", 0, 1, 1, 0, 0, same},  // 69
    {"JSON_SUMMONPROGRESSION", "SMPN", ".JSON_SUMMONPROGRESSION", 0, 1, 1, 0, 0, same},  // 70
    {"JSON_ENVIRONMENTPROGRESSION", "ENPN", ".JSON_ENVIRONMENTPROGRESSION", 0, 1, 1, 0, 0, same},  // 71
    {"JSON_RENDERLOD", "RLOD", ".JSON_RENDERLOD", 0, 1, 1, 0, 0, same},  // 72
    {"viseme_stream", "VISE", ".LIP", 0, 1, 0, 0, 0, same},  // 73
    {"static_colgeom", "SGC", ".SCGPC", 0, 1, 0, 0, 2, pc_named},  // 74
    {"lego_map", "LEGO", ".LEGO_MAPPC", 0, 1, 0, 0, 2, pc_named},  // 75
    {"scn_quad_path", "QP", ".QP", 0, 1, 0, 0, 2, same},  // 76
    {"path", "PATH", ".PATH", 0, 1, 1, 0, 0, same},  // 77
    {"scn_env_box", "EB", ".EB", 0, 1, 0, 0, 2, same},  // 78
    {"cosmetic_environ", "CE", ".CE", 0, 1, 0, 0, 2, same},  // 79
    {"qn3_light", "QN3L", ".QN3_LIGHTPC", 0, 1, 0, 0, 0, pc_named},  // 80
    {"stall", "STAL", ".STALL", 0, 1, 0, 0, 0, same},  // 81
    {"slim", "SLIM", ".SLIM", 1, 1, 0, 0, 0, same},  // 82
    {"slim_list", "SLST", ".SLIMLIST", 1, 0, 0, 0, 0, same},  // 83
    {"als_file", "ALS", ".ALS", 0, 1, 1, 0, 1, same},  // 84
    {"ai_state_graph", "ASG", ".ASG", 0, 1, 1, 0, 0, same},  // 85
    {"base_ai", "BAI", ".BAI", 0, 1, 1, 0, 1, same},  // 86
    {"scn_audio_box", "AB", ".AB", 0, 1, 0, 0, 2, same},  // 87
    {"box_trigger_info", "BTRG", ".BOX_TRIG_INFPC", 0, 1, 1, 0, 1, pc_named},  // 88
    {"scn_entity", "ENS", ".ENS", 0, 1, 0, 0, 2, same},  // 89
    {"anchor_coll", "AC", ".PCAC", 0, 1, 0, 0, 2, pc_named},  // 90
    {"fx_cache", "FXCA", ".FX_CACHE", 0, 1, 1, 0, 0, same},  // 91
    {"entity", "ENT", ".ENT", 0, 1, 1, 0, 1, same},  // 92
    {"cut_scene", "CUT", ".CUT", 0, 1, 1, 0, 1, same},  // 93
    {"collision_mesh", "COLL", ".COLL", 1, 0, 1, 0, 1, coll_colb},  // 94
    {"packfile", "PACK", ".PCPACK", 1, 0, 1, 0, 0, pc_named},  // 95
    {"speedtree_spt", "TREE", ".SPT", 1, 0, 0, 0, 0, same},  // 96
    {"speedtree_seed", "SEED", ".SEED", 1, 0, 0, 0, 0, same},  // 97
    {"speedtree_wind", "WIND", ".WIND", 1, 0, 0, 0, 0, same},  // 98
    {"sound_toc", "STOC", ".pcstoc", 0, 1, 0, 0, 0, pc_named},  // 99
    {"sound_index", "SIDX", ".sndids", 0, 1, 0, 0, 0, same},  // 100
    {"ise_library", "ISE", ".json_ise", 0, 1, 0, 0, 1, same},  // 101
    {"vertex_shader", "VS", ".PCVS", 1, 0, 0, 0, 1, pc_named},  // 102
    {"pixel_shader", "PS", ".PCPS", 1, 0, 0, 0, 1, pc_named},  // 103
};
// Catches a row added or dropped without changing the count, but not two rows swapped.
// alignments() also names types by index, so a row that moves gets the alignment of its new place.
static_assert(std::size(rows) == resource_type_count - 1);

struct plural_exception {
  const char* name;
  const char* plural;
};
constexpr plural_exception plurals[] = {
    {"terrain_types", "terrain_typeses"},   {"fxbinary", "fxbinaries"},
    {"mesh", "meshes"},                     {"convex_hull_mesh", "convex_hull_meshes"},
    {"scn_env_box", "scn_env_boxes"},       {"scn_audio_box", "scn_audio_boxes"},
    {"scn_entity", "scn_entities"},         {"entity", "entities"},
    {"collision_mesh", "collision_meshes"}, {"ise_library", "ise_libraries"},
};

// Fills out in platform order: PS3, PC, XE. Types aligned alike everywhere break to the shared
// assignment at the end; those that differ write all three and return. Type 14 gets 4096 on XE and
// 128 elsewhere, and an unlisted type such as 1 gets 16.
void alignments(uint32_t index, uint32_t out[3]) {
  uint32_t a = 16;
  switch (index) {
    case 14: out[0] = 128; out[1] = 128; out[2] = 4096; return;
    case 16: case 17: case 18: case 74: case 78: case 87: case 96: a = 128; break;
    case 25: a = 4096; break;
    case 89: a = 64; break;
    case 95: a = 2048; break;
    case 99: out[0] = 128; out[1] = 16; out[2] = 16; return;
    default: break;
  }
  out[0] = out[1] = out[2] = a;
}

// Derives one platform's extension by swapping the first "PC" wherever it stands: ".PCSX" gives
// ".PS3SX" and ".XESX", and ".TRAF_LT_INFPC" gives ".TRAF_LT_INFPS3".
std::string platform_extension(const type_row& row, uint32_t platform) {
  std::string ext = row.pc_extension;
  if (platform == platform_pc || row.platforms == same) return ext;
  if (row.platforms == coll_colb) return ".COLB";
  // The marker's case is kept, so ".pcstoc" becomes ".ps3stoc". A pc_named row must contain "PC"
  // or "pc": without it, replace would get npos and throw std::out_of_range while the table is
  // being built.
  bool lower = ext.find("pc") != std::string::npos;
  size_t at = ext.find(lower ? "pc" : "PC");
  const char* with = platform == platform_ps3 ? (lower ? "ps3" : "PS3") : (lower ? "xe" : "XE");
  return ext.replace(at, 2, with);
}

// The table together with the strings its pointers refer to. The entries hold c_str() pointers
// into arrays of this same object, so it must stay where it was constructed: a copy's entries
// would still point into the original's strings.
struct built_table {
  std::array<resource_type_info, resource_type_count> types{};
  // Owned texts the entries point into.
  std::array<std::string, resource_type_count> plural;
  std::array<std::array<std::string, 3>, resource_type_count> extension, directory;

  built_table() {
    resource_type_info& none = types[0];
    none.name = none.plural = "unknown";
    std::memcpy(none.code, "NONE", 4);
    for (uint32_t p = 0; p < 3; ++p) {
      none.alignment[p] = 4;
      none.extension[p] = "error";
      none.directory[p] = "error\\";
      none.directory_hash[p] = 0;
    }
    for (uint32_t i = 1; i < resource_type_count; ++i) {
      const type_row& row = rows[i - 1];
      resource_type_info& t = types[i];
      t.name = row.name;
      plural[i] = std::string(row.name) + "s";
      for (const plural_exception& e : plurals)
        if (std::strcmp(e.name, row.name) == 0) plural[i] = e.plural;
      t.plural = plural[i].c_str();
      t.data_mode = row.mode;
      t.data_version = row.mode == resource_data_mashed ? resource_version_stamp[2] : resource_version_stamp[1];
      std::memset(t.code, 0, 4);
      // Copies the letters without a terminator: "SX" becomes S, X, 0, 0, while "DESC" fills all
      // four bytes and can't be read as a C string. A code longer than four would run into the
      // fields behind.
      std::memcpy(t.code, row.code, std::strlen(row.code));
      t.flag_a = row.flag_a;
      t.flag_b = row.flag_b;
      t.renderer_resource = row.renderer;
      t.group = row.group;
      t.reserved = 0;
      alignments(i, t.alignment);
      for (uint32_t p = 0; p < 3; ++p) {
        // The owned strings are finished before their addresses are stored, since a later
        // assignment could move the characters. For ".DESC" the directory is "DESC\" and the hash
        // covers "DESC".
        extension[i][p] = platform_extension(row, p);
        directory[i][p] = extension[i][p].substr(1) + "\\";
        t.extension[p] = extension[i][p].c_str();
        t.directory[p] = directory[i][p].c_str();
        t.directory_hash[p] = compute_string_hash(extension[i][p].c_str() + 1);
      }
    }
  }
};

// A local static, so another file's static initialiser that asks for the table early still gets a
// complete one. What the constructor calls, such as compute_string_hash, therefore has to work
// before main.
const built_table& table() {
  static const built_table t;
  return t;
}

// Built with the other statics, before main.
const built_table& built_at_start_up = table();

}  // namespace

const resource_type_info* resource_type_table() { return table().types.data(); }

// Copies the code bytes as they lie in memory, so on a little-endian machine "DESC" reads
// 0x43534544 and "SX" 0x00005853. Type 0 is valid and yields the word of "NONE"; an index past 103
// yields 0.
uint32_t resource_type_code_word(uint32_t type) {
  if (!resource_type_valid(type)) return 0;
  uint32_t word;
  std::memcpy(&word, resource_type_table()[type].code, 4);
  return word;
}

// No length is known here, so for a mode 0 type the caller must make sure that 8 bytes are
// readable at p and that the offset word in them is right. The overload with a size checks both.
uint8_t* resource_data_object(uint32_t type, uint8_t* p) {
  if (p == nullptr) return nullptr;
  if (!resource_type_valid(type)) {
    debug_printf("resource: type %u outside the type table\n", type);
    return nullptr;
  }
  switch (resource_type_table()[type].data_mode) {
    case resource_data_mashed: {
      uint32_t offset;
      // The offset counts from p itself, not from the end of the word. memcpy reads it because p
      // need not be aligned for a uint32_t.
      std::memcpy(&offset, p + 4, 4);
      return p + offset;
    }
    case resource_data_renderer: return p + 8;
    default: return p;
  }
}

// Null bytes and types outside the table go to the overload without a size, which returns null for
// both before reading a byte and logs the bad type. Below, a return hands out the object, while
// each break leads to the log line and null at the end.
uint8_t* resource_data_object(uint32_t type, uint8_t* p, uint32_t size) {
  if (p == nullptr || !resource_type_valid(type)) return resource_data_object(type, p);
  switch (resource_type_table()[type].data_mode) {
    case resource_data_mashed: {
      if (size < 8) break;
      uint32_t offset;
      std::memcpy(&offset, p + 4, 4);
      // An offset equal to size is already outside: with 32 bytes the last accepted offset is 31.
      // Just the object's start is checked, not its extent.
      if (offset >= size) break;
      return p + offset;
    }
    case resource_data_renderer:
      if (size < 8) break;
      return p + 8;
    default: return p;
  }
  debug_printf("resource: object of a type-%u resource lies outside its %u bytes\n", type, size);
  return nullptr;
}

// Upper-cases a copy and compares it exactly, so ".desc" finds 1. Table texts with lower-case
// letters, such as ".json_ise", don't match this way; resource_type_from_extension_nocase finds
// those.
uint32_t resource_type_from_extension(const char* extension) {
  if (extension == nullptr) return 0;
  char upper[64];
  size_t n = 0;
  // One byte is kept for the terminator, so longer text is cut to 63 characters. The table's
  // extensions are all shorter than that, so cut text matches none.
  for (; extension[n] && n < sizeof upper - 1; ++n)
    upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(extension[n])));
  upper[n] = 0;
  const resource_type_info* types = resource_type_table();
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t i = 0; i < resource_type_count; ++i)
      if (std::strcmp(types[i].extension[p], upper) == 0) return i;
  return 0;
}

const resource_tag_pair* resource_tag_pairs(uint32_t* count) {
  // Built by the first caller under the language's once-guard for local
  // statics: lookups from job threads never see a half-built table, and a
  // second call adds nothing.
  static const std::array<resource_tag_pair, resource_tag_pair_count> sorted = [] {
    std::array<resource_tag_pair, resource_tag_pair_count> out{};
    for (uint32_t i = 1; i < resource_type_count; ++i) out[i - 1] = {resource_type_code_word(i), i};
    // The order is numeric, not alphabetical: on a little-endian machine the last character weighs
    // most, so "ENT" (0x00544E45) comes before "DESC" (0x43534544). resource_type_of_tag has to
    // search with this same order.
    std::sort(out.begin(), out.end(), [](const resource_tag_pair& a, const resource_tag_pair& b) { return a.tag < b.tag; });
    return out;
  }();
  if (count != nullptr) *count = resource_tag_pair_count;
  return sorted.data();
}

// Binary search over the sorted pairs. lower_bound gives the first tag not below the wanted one,
// which on a miss is a larger tag or the end, so the end is tested before the pair is read.
uint32_t resource_type_of_tag(uint32_t tag) {
  const resource_tag_pair* first = resource_tag_pairs(nullptr);
  const resource_tag_pair* last = first + resource_tag_pair_count;
  const resource_tag_pair* it =
      std::lower_bound(first, last, tag, [](const resource_tag_pair& p, uint32_t t) { return p.tag < t; });
  return it != last && it->tag == tag ? it->index : 0;
}
