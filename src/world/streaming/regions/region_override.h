#pragma once
// The value a stream record of a region stands for: its source record's
// value, or, when the record carries an override table, the table's entry
// at the source record's index.

#include <cstdint>

struct region_override_source {
  uint32_t value;
  uint32_t index;  // into the override table
};

struct region_stream_record {
  const region_override_source* source;
  const uint32_t* override_table;  // null: the source value holds
};

// The table's entry at the source's index when there is a table, else the
// source's value. The index is the record's own (the table is as long as
// the source records it was made for).
uint32_t region_override_value(const region_stream_record& record);
// That value is non-zero.
bool region_override_present(const region_stream_record& record);
