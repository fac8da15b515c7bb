/*
 * Looks the city's LOD list up afresh on each call and writes the loaded flag straight into its
 * matching records. The lookup tries the current resource context before the level partitions, and
 * hands its result, even null, to the walk over the records. No pointer to the list is kept
 * between calls.
 */
#include "world/streaming/district_lod_list.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "render/world_data/city_data.h"

namespace {

// The level's packs hold the list; a lookup that the current context does
// not answer asks the first slot of each level partition.
constexpr uint32_t level_partitions[] = {1, 6};

const resource_key& lod_list_key() {
  static const resource_key key(compute_string_hash("LODlist"), city_lods_resource_type);
  return key;
}

CityLODs* find_lod_list(uint32_t* size) {
  void* found = resource_find(lod_list_key(), size, nullptr);
  // The first hit wins: an answer from the context skips both partitions, and partition 1 goes
  // before 6.
  for (uint32_t partition : level_partitions) {
    if (found != nullptr) break;
    worldly_pack_slot* level = resource_partition_first_slot(partition);
    // A level pack in another state is passed over; if nothing else answers, the change is dropped
    // with a count of 0.
    if (level != nullptr && level->state == pack_slot_loaded)
      found = pack_slot_lookup_forward(level, lod_list_key(), size, nullptr);
  }
  return static_cast<CityLODs*>(found);
}

}  // namespace

static_assert(offsetof(city_lod_record, casts_shadow) == city_lod_loaded_offset);
static_assert(sizeof(city_lod_record) == city_lod_record_bytes);

uint32_t district_lod_list_set_loaded(const char* district_name, bool loaded) {
  uint32_t size = 0;
  return city_lods_set_district_loaded(find_lod_list(&size), district_name, loaded);
}

uint32_t city_lods_set_district_loaded(void* object, const char* district_name, bool loaded) {
  auto* list = static_cast<CityLODs*>(object);
  if (list == nullptr || district_name == nullptr || list->records.data == nullptr) return 0;
  std::string lower(district_name, strnlen(district_name, 65535));
  // Only the caller's name is lowered, so "City_A" matches a record stored as "city_a". The
  // unsigned cast keeps negative chars out of tolower, where they are undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  uint32_t matched = 0;
  for (uint32_t i = 0; i < list->records.count; ++i) {
    city_lod_record* record = list->records.data[i];
    if (record == nullptr) continue;
    const char* text = record->name.c_str();
    if (text == nullptr || strncmp(text, lower.c_str(), 65535) != 0) continue;
    record->casts_shadow = loaded ? 1 : 0;
    // The walk goes on after a match, as several records may share one name.
    ++matched;
  }
  return matched;
}
