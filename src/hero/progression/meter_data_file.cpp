/*
 * Ties the meter file's loading and release to the meter manager, and installs the handlers for
 * the three progression resource types.
 */
#include "hero/progression/meter_data_file.h"

#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_manager.h"
#include "hero/progression/progression_messages.h"
#include "resources/handlers/mashable_resource_handler.h"

void meter_data_file::unmash(mash_info& info, void* owner, uint32_t section) {
  // The stream holds the meter count ahead of the meters' own words, so these two calls cannot
  // change places.
  meters.unmash_count(info, this, section);
  meters.unmash(info, this, section);
}

void meter_data_file::post_unmash() {
  name = 0;
  meters.post_unmash_elements();
  // Comes last because registering may hand the meters an owner at once, and a meter's post_unmash
  // clears its owner.
  if (g_meter_manager != nullptr) g_meter_manager->register_meters(this);
}

void meter_data_file::release_members() {
  // The manager must not reach a meter that is going.
  if (g_meter_manager != nullptr) g_meter_manager->clear_meters();
  meters.clear();
}

void install_meter_resource_handlers() {
  resource_handler_table_set(meter_data_file_type, &make_resource_handler<mashable_resource_handler<meter_data_file>>);
  resource_handler_table_set(meter_behavior_file_type,
                             &make_resource_handler<mashable_resource_handler<meter_behavior_file>>);
  resource_handler_table_set(progression_messages_type,
                             &make_resource_handler<mashable_resource_handler<progression_messages>>);
}
