/*
 * Forwards update and shutdown to the process-wide client; while the pointer is null, update does
 * nothing and shutdown only logs its call.
 */
#include "world/advertising_client.h"

#include "common/call_log.h"

advertising_client* g_advertising_client = nullptr;

void advertising_client_update() {
  if (g_advertising_client != nullptr) g_advertising_client->update();
}

void advertising_client_shutdown() {
  platform::call_log_record("engine", "advertising_client_shutdown");
  if (g_advertising_client == nullptr) return;
  g_advertising_client->shut_down();
  // Clearing the pointer turns later updates into no-ops; the client object is not deleted here.
  g_advertising_client = nullptr;
}
