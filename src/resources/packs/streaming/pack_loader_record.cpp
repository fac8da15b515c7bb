/*
 * Resets a ten-word record in place; a null record is ignored.
 */
#include "resources/packs/streaming/pack_loader_record.h"

void pack_loader_record_clear(pack_loader_record* record) {
  if (record == nullptr) return;
  for (uint32_t i = 0; i < 10; ++i) {
    if (i != 1 && i != 5) record->words[i] = 0;
  }
}
