/*
 * Stores a record's 48 payload bytes through its target pointer; the two must not overlap.
 */
#include "world/objects/world_records.h"

void payload_store(const payload_record& record) {
  std::memcpy(record.target, record.payload, sizeof(record.payload));
}
