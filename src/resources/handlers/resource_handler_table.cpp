#include <strings.h>

#include <mutex>
#include <new>
#include <vector>

#include "core/debug/debug.h"
#include "resources/handlers/level_descriptor_set.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handler_step.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/text/localized_string_table.h"

namespace {

// Object size of each mashed type's class, by type index; 0 where another
// handler kind serves the type.
constexpr uint32_t object_sizes[resource_type_count] = {
    0,    24,  52,  16,  24,   32,  48,  44,  20,  108,  // 0-9
    48,   48,  148, 24,  0,    0,   0,   0,   0,   0,    // 10-19
    0,    0,   0,   0,   0,    0,   0,   0,   64,  176,  // 20-29
    1504, 12,  212, 32,  24,   28,  12,  520, 24,  24,   // 30-39
    128,  40,  192, 44,  440,  32,  684, 624, 292, 32,   // 40-49
    88,   128, 16,  16,  24,   24,  56,  28,  100, 68,   // 50-59
    156,  96,  24,  24,  40,   24,  24,  40,  24,  24,   // 60-69
    48,   24,  20,  40,  48,   80,  104, 56,  76,  24,   // 70-79
    188,  0,   0,   0,   32,   36,  104, 100, 0,   0,    // 80-89
    0,    76,  0,   296, 0,    0,   0,   0,   0,   28,   // 90-99
    20,   0,   0,   0,                                   // 100-103
};

resource_handler_base* make_placeholder(worldly_pack_slot* owner, uint32_t type) {
  return new placeholder_resource_handler(owner, type, object_sizes[type]);
}

// The built-in handler of each type. The mashed classes of the areas above
// are carried by the placeholder until those areas install their handlers
// at start-up (the script classes 9-11, and the classes of the world, the
// renderer, the AI, the hero, the ui, the sound layer, the animation
// definitions and the lip streams). The types no area installs (13, 50, 72,
// 74 and 75) stay with the placeholder in the game: their readers (the
// district streaming and the render set-up) take the placed bytes as they
// lie.
resource_handler_factory builtin(uint32_t type) {
  switch (type) {
    case 0:
    case 82:
    case 92:
    case 94:
    case 95:
    case 96:
    case 97:
    case 98:
      return &make_resource_handler<empty_resource_handler>;
    case 1:
      return &make_resource_handler<mashable_resource_handler<level_descriptor_set>>;
    case 2:  // the sin container (52 bytes) and the terrain type set (24):
    case 4:  // placed, named and flagged like any mashed block until the
             // world installs their classes' handlers
      return &make_placeholder;
    case 3:
      return &make_resource_handler<mashable_resource_handler<text_resource>>;
    case 5:
      return &make_resource_handler<mashable_resource_handler<localized_string_table>>;
    case 6:
      return &make_resource_handler<mashable_resource_handler<district_graph_container>>;
    case 8:
      return &make_resource_handler<mashable_resource_handler<speedtree_collection_reference>>;
    case 25:
      return &make_resource_handler<merged_apk_resource_handler>;
    case 26:
    case 27:
      return &make_resource_handler<singular_apk_resource_handler>;
    case 81:
      return &make_resource_handler<stall_resource_handler>;
    case 83:
      return &make_resource_handler<slim_list_handler>;
    case 88:  // box trigger infos and anchor collections: the world
    case 90:  // installs their handlers; without it nothing reads them
      return &make_resource_handler<empty_resource_handler>;
    case 89:
      return &make_resource_handler<scene_entity_container_resource_handler>;
    case 101:
      return &make_resource_handler<ise_library_handler>;
    case 102:
      return &make_resource_handler<vertex_shader_handler>;
    case 103:
      return &make_resource_handler<pixel_shader_handler>;
    default:
      if (type >= 14 && type <= 24) return &make_resource_handler<merged_singular_apk_resource_handler>;
      return &make_placeholder;
  }
}

resource_handler_factory table[resource_type_count];
bool table_ready = false;

void ensure_table() {
  if (table_ready) return;
  for (uint32_t t = 0; t < resource_type_count; ++t) table[t] = builtin(t);
  table_ready = true;
}

}  // namespace

uint32_t resource_object_size(uint32_t type) { return type < resource_type_count ? object_sizes[type] : 0; }

bool resource_handler_table_set(uint32_t type, resource_handler_factory factory) {
  if (!resource_type_valid(type) || factory == nullptr) return false;
  ensure_table();
  table[type] = factory;
  return true;
}

resource_handler_factory resource_handler_table_get(uint32_t type) {
  if (!resource_type_valid(type)) return nullptr;
  ensure_table();
  return table[type];
}

void resource_handler_table_save(resource_handler_table_copy& copy) {
  ensure_table();
  for (uint32_t t = 0; t < resource_type_count; ++t) copy.factories[t] = table[t];
}

void resource_handler_table_restore(const resource_handler_table_copy& copy) {
  ensure_table();
  for (uint32_t t = 0; t < resource_type_count; ++t)
    if (copy.factories[t] != nullptr) table[t] = copy.factories[t];
}

void resource_handler_table_reset() {
  table_ready = false;
  ensure_table();
}

resource_handler_base* resource_handler_create(worldly_pack_slot* owner, uint32_t type) {
  ensure_table();
  return table[type](owner, type);
}

namespace {

constexpr size_t refusals_kept = 256;
constexpr size_t refusals_most = 1024;
std::mutex refusals_lock;
std::vector<resource_refusal> refusals;

}  // namespace

uint32_t resource_refusals_in(const char* pack_name, resource_refusal* first) {
  std::lock_guard<std::mutex> guard(refusals_lock);
  uint32_t count = 0;
  for (const resource_refusal& r : refusals) {
    if (pack_name == nullptr || strcasecmp(r.pack.c_str(), pack_name) != 0) continue;
    if (count++ == 0 && first != nullptr) *first = r;
  }
  return count;
}

void resource_refusals_clear() {
  std::lock_guard<std::mutex> guard(refusals_lock);
  refusals.clear();
}

namespace {

// Says what was refused and keeps it in the record, once: a pack that
// streams in again refuses the same entry (or part, told by its reason)
// again. Past a few hundred entries (only a long run over broken data gets
// there) the record keeps just the first of each pack, so whether a pack
// refused anything stays known in bounded memory.
void note_refusal(const resource_entry* entry, const char* why, const char* left_out) {
  const worldly_pack_slot* slot = resource_handler_current_slot();
  const char* pack = slot != nullptr ? slot->name.c_str() : "";
  const char* type_name = resource_type_valid(entry->type) ? resource_type_table()[entry->type].name : "?";
  if (*pack != '\0')
    debug_printf("resource 0x%08x of type %u (%s) of pack %s: %s; %s\n", entry->name, entry->type, type_name, pack,
                 why, left_out);
  else
    debug_printf("resource 0x%08x of type %u (%s): %s; %s\n", entry->name, entry->type, type_name, why, left_out);
  std::lock_guard<std::mutex> guard(refusals_lock);
  bool known = false, pack_known = false;
  for (const resource_refusal& r : refusals) {
    if (r.pack != pack) continue;
    pack_known = true;
    known = known || (r.name == entry->name && r.type == entry->type && r.why == why);
  }
  const bool room = refusals.size() < refusals_kept || (!pack_known && refusals.size() < refusals_most);
  if (!known && room) refusals.push_back({pack, entry->name, entry->type, why});
}

}  // namespace

void resource_load_refused(const char* why) {
  const resource_entry* entry = resource_handler_current_entry();
  if (entry == nullptr || resource_handler_current_slot() == nullptr) return;
  note_refusal(entry, why != nullptr ? why : "a part was refused", "refused in part");
}

void resource_load_failed(resource_entry* entry, const char* why) {
  note_refusal(entry, why, "it is left out");
  if (entry->data != nullptr && entry->size >= sizeof(mash_header) &&
      (reinterpret_cast<uintptr_t>(entry->data) & 3u) == 0)
    reinterpret_cast<mash_header*>(entry->data)->in_use = 0;
  entry->data = nullptr;
  entry->object = nullptr;
}
