#pragma once
// The table of the current language, loaded from its own pack into slot 0 of
// resource partition 2 and held for the user interface.

#include <cstdint>

struct localized_string_table;

// What the load needs of pack streaming and resource lookup. TODO(resources):
// the pack streamer installs these; until then the load finds no table.
struct global_text_services {
  // Queues the pack of that name for a slot of the partition.
  void (*request_pack)(const char* pack_name, uint32_t partition);
  // Runs streaming steps until the streamer has settled.
  void (*wait_until_settled)();
  // The loaded object of key (name hash, type) in slot `slot` of the
  // partition, or null.
  void* (*get_resource)(uint32_t partition, uint32_t slot, uint32_t name_hash, uint32_t type);
};
global_text_services& global_text_services_in_force();
// Copies the table; null restores the defaults.
void global_text_services_install(const global_text_services* services);

inline constexpr uint32_t global_text_partition = 2;
inline constexpr uint32_t global_text_resource_type = 5;  // "language", ".LANG"

// Requests "globaltext_<LANGUAGE>" for partition 2, waits until streaming has
// settled, fetches "globaltext_<LANGUAGE>_WIN" (type 5) from the partition's
// first slot and holds it (global_text_table). Null, reported, when the table
// is not there.
localized_string_table* global_text_table_load();

// The held table (null before a load); set directly by code that loads it
// another way.
localized_string_table* global_text_table();
void global_text_table_set(localized_string_table* table);
