/*
 * Loads a position's spawn data records, count before contents, then resets hold and claim so that
 * a loaded position starts out free whatever its image stored.
 */
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"

#include "world/peds/spawn_tables/spawn_records.h"

void reserved_spawn_position::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_data.owns_elements = 1;
  spawn_data.unmash_count(info, this, section);
  spawn_data.unmash(info, this, section);
}

void reserved_spawn_position::post_unmash() {
  spawn_data.post_unmash_elements();
  claim = nullptr;
  in_use = 0;
}

void reserved_spawn_position::release_members() { spawn_data.clear(); }
