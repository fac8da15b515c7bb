/*
 * Fixes up a loaded upgrade resource in place and takes it apart again. The unmash walk handles
 * the records and then the thresholds, post_unmash counts the texts, and release_members detaches
 * the store before it releases the records.
 */
#include "world/peds/upgrades/rpg_upgrades.h"

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/record_vector_unmash.h"
#include "world/peds/upgrades/upgrade_manager.h"

// Each member gets this record as its owner, not the owner argument. The calls follow the stored
// layout, so swapping two would make them read each other's data.
void rpg_upgrade::unmash(mash_info& info, void* owner, uint32_t section) {
  name.unmash(info, this, section);
  display_text_1.unmash(info, this, section);
  display_text_2.unmash(info, this, section);
  display_text_3.unmash(info, this, section);
  red_text.unmash(info, this, section);
  black_text.unmash(info, this, section);
  prerequisites.unmash_count(info, this, section);
  prerequisites.unmash(info, this, section);
  required_quest.unmash(info, this, section);
}

// Each count is matched by a finalize in release_members; a new text member needs a call in both,
// and in unmash.
void rpg_upgrade::count_texts() {
  name.count_instance();
  display_text_1.count_instance();
  display_text_2.count_instance();
  display_text_3.count_instance();
  red_text.count_instance();
  black_text.count_instance();
  required_quest.count_instance();
}

void rpg_upgrade::release_members() {
  prerequisites.release();
  name.finalize();
  display_text_1.finalize();
  display_text_2.finalize();
  display_text_3.finalize();
  red_text.finalize();
  black_text.finalize();
  required_quest.finalize();
}

void rpg_upgrades::unmash(mash_info& info, void* owner, uint32_t section) {
  // A record whose members do not fit never becomes reachable.
  records.owns_elements = 1;
  unmash_record_vector(records, info, section, 4,
                       [&](rpg_upgrade& record) { record.unmash(info, &record, section); });
  // After a fault the thresholds have not been walked and still hold their stored values. Zeroing
  // them leaves an empty vector, so a release does not take those values for a pointer.
  if (!info.ok()) {
    level_thresholds.in_place_extent = 0;
    level_thresholds.count = 0;
    level_thresholds.data = nullptr;
    level_thresholds.capacity = 0;
    return;
  }
  level_thresholds.unmash_count(info, this, section);
  level_thresholds.unmash(info, this, section);
}

void rpg_upgrades::post_unmash() {
  name_hash = 0;
  for (uint32_t i = 0; i < records.count; ++i)
    if (rpg_upgrade* r = records.data[i]) r->count_texts();
}

// Comparing source with this keeps a store that was filled from another resource intact when this
// one goes.
void rpg_upgrades::release_members() {
  // The store points into these records: it forgets them before they go.
  if (g_upgrade_manager != nullptr && g_upgrade_manager->source == this) g_upgrade_manager->clear();
  release_record_vector(records, [](rpg_upgrade& r) { r.release_members(); });
  level_thresholds.release();
}

void install_upgrade_resource_handler() {
  // The table receives the address of a factory function, so no handler is built here.
  resource_handler_table_set(rpg_upgrades_resource_type,
                             &make_resource_handler<mashable_resource_handler<rpg_upgrades>>);
}
