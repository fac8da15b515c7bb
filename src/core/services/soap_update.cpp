/*
 * Records the call, then updates the message box manager and, after it, the notification manager.
 */
#include "core/services/soap_update.h"

#include "common/call_log.h"
#include "core/services/message_box_manager.h"
#include "core/services/notification_manager.h"

void soap_update() {
  platform::call_log_record("engine", "soap_update");
  soap::message_box_manager::get()->update();
  soap::notification_manager::get()->update();
}
