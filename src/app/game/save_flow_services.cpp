#include "app/game/save_flow_services.h"

#include "core/saves/storage.h"
#include "core/services/message_box_manager.h"
#include "core/services/profile.h"

bool save_flow_services::profile_busy() { return false; }
bool save_flow_services::is_signed_in() { return soap::profile::get()->any_signed_in(); }
// The Windows profile has one local user and no sign-in screen: asking for
// the sign-in signs that user in at once (the profile's refresh of the user
// the start-up set).
void save_flow_services::show_sign_in() { soap::profile::get()->refresh(); }

bool save_flow_services::storage_busy() { return soap::storage::get()->get_pending_request() != 0; }
bool save_flow_services::has_device() { return true; }
void save_flow_services::choose_device(bool force, int32_t needed_size) {
  soap::storage::get()->query_10(force ? 1 : 0, needed_size);
}
bool save_flow_services::check_device() { return false; }
bool save_flow_services::operation_abandoned() { return false; }
void save_flow_services::refresh() {}
void save_flow_services::set_device_chosen(bool chosen) { soap::storage::get()->set_flag_a(chosen); }
bool save_flow_services::reselect_needed() { return soap::storage::get()->get_flag_b(); }
void save_flow_services::set_reselect_needed(bool needed) { soap::storage::get()->set_flag_b(needed); }

bool save_flow_services::box_showing() { return soap::message_box_manager::get()->is_showing(); }
uint32_t save_flow_services::box_result() { return soap::message_box_manager::get()->get_result(); }
// The Windows message box service shows no system boxes: a request to show
// one is ignored, and the box reads as never showing.
void save_flow_services::show_box(uint32_t) {}

save_flow_services* save_flow_services_windows() {
  // Holds no state, so one object serves every game_data and needs no
  // freeing at shut-down.
  static save_flow_services windows;
  return &windows;
}
