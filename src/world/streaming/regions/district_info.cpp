/*
 * Turns a level's district info block into entries and hands them to the region table. The block
 * is found by file name, checked and copied out in full before the table is touched, so a failed
 * lookup or read leaves the table as it was.
 */
#include "world/streaming/regions/district_info.h"

#include <cstring>
#include <string>

#include "core/debug/debug.h"
#include "world/streaming/regions/district_graph.h"

bool district_info_read(const uint8_t* bytes, uint32_t size, std::vector<district_info_entry>& out,
                        const char* what) {
  out.clear();
  if (what == nullptr) what = "";
  constexpr uint32_t root = 16;
  // Copies through memcpy because the block's bytes need not be aligned; call it only after the
  // null and size check below.
  auto u32 = [bytes](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  if (bytes == nullptr || size < root + 48) {
    debug_printf("district info %s: the block is too small for its root\n", what);
    return false;
  }
  if (u32(root + 4) != district_info_magic) {
    debug_printf("district info %s: the root is not a district info's\n", what);
    return false;
  }
  const uint32_t count = u32(root + 8), table = u32(root + 12);
  // Testing the table offset first keeps size - table from wrapping. With size 152 and the table
  // at 64, two entries fill the 88 bytes left and a third is refused.
  if (table > size || uint64_t{count} * sizeof(district_info_entry) > size - table) {
    debug_printf("district info %s: its %u entries run past the block\n", what, count);
    return false;
  }
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(&out[i], bytes + table + i * sizeof(district_info_entry), sizeof(district_info_entry));
    // A name filling all 32 bytes loses its last one to the terminator.
    out[i].name[sizeof out[i].name - 1] = '\0';
  }
  return true;
}

bool apply_level_district_info(region_table* table, const char* level_name) {
  if (table == nullptr || level_name == nullptr) return false;
  const std::string file = std::string(level_name) + "_info.dsg";
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (!district_resource_block(file.c_str(), district_info_type, &bytes, &size)) {
    debug_printf("district info %s: not in the level's packs; no district streams\n", file.c_str());
    return false;
  }
  std::vector<district_info_entry> entries;
  if (!district_info_read(bytes, size, entries, file.c_str())) return false;
  table->apply_district_info(entries.data(), static_cast<uint32_t>(entries.size()));
  return true;
}
