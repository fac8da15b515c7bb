#pragma once
// The set-up of a loaded district's entry: its traffic-light info bound
// with the entities of its entity list, and its index table of 129 words
// from a shared pool.

#include <cstdint>

struct region;

inline constexpr uint32_t district_index_table_words = 129;

// Set while a traffic-light info holds references that no entity list has
// resolved yet; the binding clears it.
extern uint8_t district_unresolved_references;

// In the current resource context: the district's entity list (type 89) and
// traffic-light info (type 13), both named by the district's name hash; the
// region keeps the traffic-light info. `district_index` is the district's
// place in the district table.
void district_entry_bind_resources(region* r, uint32_t name_hash, uint32_t district_index);

// A block of 129 words, every word -1, from the pool (which grows by one
// block when empty); and its return.
int32_t* district_index_table_take();
void district_index_table_give(int32_t* table);
// Blocks made and blocks handed out (tests).
uint32_t district_index_tables_made();
uint32_t district_index_tables_in_use();
