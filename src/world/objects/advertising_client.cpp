#include "world/objects/advertising_client.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

advertising_client* g_advertising_client = nullptr;

void advertising_client_update() {
  if (g_advertising_client != nullptr) g_advertising_client->update();
}

void advertising_client_shutdown() {
  platform::call_log_record("engine", "advertising_client_shutdown");
  if (g_advertising_client == nullptr) return;
  g_advertising_client->shut_down();
  g_advertising_client = nullptr;
}

void advertising_client_enter_zone() {
  stub_call("advertising_client_enter_zone");
  if (g_advertising_client != nullptr) g_advertising_client->enter_zone();
}

void advertising_frame_step() { frame_trace("advertising_frame_step"); }
