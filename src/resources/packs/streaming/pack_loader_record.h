#pragma once
// A ten-word record of the pack loader. Clearing it keeps words 1 and 5:
// they stay with the record across its reuse (the loader's own fields).

#include <cstdint>

struct pack_loader_record {
  uint32_t words[10];
};
static_assert(sizeof(pack_loader_record) == 40);

// Words 0, 2-4 and 6-9 become 0; words 1 and 5 are left as they are.
void pack_loader_record_clear(pack_loader_record* record);
