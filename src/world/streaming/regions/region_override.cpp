/*
 * Resolves a stream record to one number and tests it against zero; both paths read source, so it
 * must be set even when a table takes over.
 */
#include "world/streaming/regions/region_override.h"

uint32_t region_override_value(const region_stream_record& record) {
  if (record.override_table == nullptr) return record.source->value;
  return record.override_table[record.source->index];
}

bool region_override_present(const region_stream_record& record) { return region_override_value(record) != 0; }
