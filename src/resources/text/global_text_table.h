#pragma once
// The table of the current language, loaded from its own pack into slot 0 of
// resource partition 2 and held for the user interface.

#include <cstdint>

struct localized_string_table;

inline constexpr uint32_t global_text_partition = 2;
inline constexpr uint32_t global_text_resource_type = 5;  // "language", ".LANG"

// Requests "globaltext_<LANGUAGE>" for slot 0 of partition 2 (unless a slot
// of the partition holds it already), runs the partition's streamer until it
// has settled, fetches "globaltext_<LANGUAGE>_WIN" (type 5) from that slot and
// holds it (global_text_table). Null, reported, when the partition or the
// table is not there.
localized_string_table* global_text_table_load();

// The held table (null before a load); set directly by code that loads it
// another way.
localized_string_table* global_text_table();
void global_text_table_set(localized_string_table* table);

// Global text `index` of the held table: "" for a position the table does
// not hold or while no table is held, reported once per index so a screen
// that asks every frame does not flood the log.
const char* global_text_by_index(int32_t index);
// Forgets which indices were reported (tests).
void global_text_reports_reset();
