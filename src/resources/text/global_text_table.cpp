/*
 * Loads the text table of the selected language from its pack and answers lookups by position from
 * it. The load settles the partition's streamer before it reads the slot, then keeps the result in
 * one shared pointer that the getter, the setter and the lookup use. A lookup that finds nothing
 * gives an empty text and logs through a set of indices already seen.
 */
#include "resources/text/global_text_table.h"

#include <unordered_set>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/resource_key.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"

namespace {
localized_string_table* held = nullptr;
// Indices already reported as missing; main thread only, like the texts.
std::unordered_set<int32_t>& reported() {
  static std::unordered_set<int32_t> seen;
  return seen;
}
}  // namespace

localized_string_table* global_text_table_load() {
  int32_t language = language_index_select();
  const char* pack = global_text_pack_name(language);
  const char* name = global_text_resource_name(language);
  resource_partition* partition = resource_partition_get(global_text_partition);
  if (partition == nullptr) {
    debug_printf("global_text_table_load: no partition %u for \"%s\"\n", global_text_partition, pack);
    return nullptr;
  }
  // A pack already in a slot is not queued again, so a repeated load returns the table in place.
  if (partition->find_slot(compute_string_hash(pack)) == nullptr) partition->streamer.queue_request(pack, 0);
  streamer_run_until_settled(&partition->streamer);

  // The slot list can be empty, and then the table counts as not found.
  worldly_pack_slot* slot = partition->slots.empty() ? nullptr : partition->slots[0];
  auto* table = slot != nullptr ? static_cast<localized_string_table*>(slot->get_resource(
                                      resource_key(compute_string_hash(name), global_text_resource_type), nullptr,
                                      nullptr))
                                : nullptr;
  if (table == nullptr) debug_printf("global_text_table_load: no text table \"%s\"\n", name);
  // A failed fetch stores null too, so later lookups give "" instead of reading an earlier table.
  held = table;
  return table;
}

localized_string_table* global_text_table() { return held; }
void global_text_table_set(localized_string_table* table) { held = table; }

const char* global_text_by_index(int32_t index) {
  const bool held_here = held != nullptr && index >= 0 && static_cast<uint32_t>(index) < held->size();
  if (held_here) return held->get_string_by_index(index);
  // insert().second is true just the first time. Both messages share the set, so an index reported
  // without a table stays quiet after one is set.
  if (reported().insert(index).second) {
    if (held == nullptr)
      debug_printf("global texts: no text table is loaded for text %d\n", index);
    else
      debug_printf("global texts: text %d is outside the table of %u texts\n", index, held->size());
  }
  return "";
}

void global_text_reports_reset() { reported().clear(); }
