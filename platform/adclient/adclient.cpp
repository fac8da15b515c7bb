// Advertising client stand-in: one static client, live between Initialize
// and Shutdown when enabled.
#include "adclient/adclient.h"

#include <cstdio>
#include <mutex>

#include "adclient/adclient_control.h"
#include "common/call_log.h"

namespace {

struct client_state {
  std::mutex lock;
  bool enabled = false;
  bool live = false;
  size_t initialize_calls = 0;
  size_t shutdown_calls = 0;
  size_t calls_without_client = 0;
  size_t enter_zone_calls = 0;
  size_t update_calls = 0;
  char last_zone[64] = "";
  const void* last_settings = nullptr;
  size_t live_subscribers = 0;
};

client_state& state() {
  static client_state* s = new client_state;
  return *s;
}

// The counters' readers: one locked read of a field.
template <class T>
T read_locked(T client_state::*field) {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.*field;
}

}  // namespace

XMassiveAdClient& XMassiveAdClient::self() {
  static XMassiveAdClient client;
  return client;
}

XMassiveAdClient* XMassiveAdClient::Initialize(const void* settings) {
  client_state& s = state();
  bool live;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.initialize_calls;
    s.last_settings = settings;
    s.live = s.enabled;
    live = s.live;
  }
  platform::call_log_record("adclient", "Initialize", live ? "-> client" : "-> null");
  return live ? &self() : nullptr;
}

XMassiveAdClient* XMassiveAdClient::Instance() {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.live ? &self() : nullptr;
}

void XMassiveAdClient::Shutdown(int flush, int reserved) {
  client_state& s = state();
  bool was_live;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.shutdown_calls;
    was_live = s.live;
    if (!was_live) ++s.calls_without_client;
    s.live = false;
  }
  char args[48];
  snprintf(args, sizeof args, "%d, %d%s", flush, reserved, was_live ? "" : " (no client)");
  platform::call_log_record("adclient", "Shutdown", args);
}

void XMassiveAdClient::EnterZone(const char* zone) {
  client_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.enter_zone_calls;
    if (!s.live) ++s.calls_without_client;
    snprintf(s.last_zone, sizeof s.last_zone, "%s", zone != nullptr ? zone : "");
  }
  platform::call_log_record("adclient", "EnterZone", zone != nullptr ? zone : "(null)");
}

void XMassiveAdClient::Update(int reserved) {
  (void)reserved;
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.update_calls;
  if (!s.live) ++s.calls_without_client;
}

void adclient_control_set_enabled(bool enabled) {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.enabled = enabled;
}

void adclient_control_reset() {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.live = false;
  s.initialize_calls = s.shutdown_calls = s.calls_without_client = 0;
  s.enter_zone_calls = s.update_calls = 0;
  s.last_zone[0] = '\0';
  s.last_settings = nullptr;
}

size_t adclient_control_initialize_calls() { return read_locked(&client_state::initialize_calls); }

size_t adclient_control_shutdown_calls() { return read_locked(&client_state::shutdown_calls); }

size_t adclient_control_calls_without_client() { return read_locked(&client_state::calls_without_client); }

size_t adclient_control_enter_zone_calls() { return read_locked(&client_state::enter_zone_calls); }

size_t adclient_control_update_calls() { return read_locked(&client_state::update_calls); }

const char* adclient_control_last_zone() {
  // Read by tests after the client's calls, on the same thread.
  return state().last_zone;
}

const void* adclient_control_last_settings() { return read_locked(&client_state::last_settings); }

XMassiveAdClientSubscriber::XMassiveAdClientSubscriber(const char* name) : name_(name != nullptr ? name : "") {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.live_subscribers;
}

XMassiveAdClientSubscriber::~XMassiveAdClientSubscriber() {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  --s.live_subscribers;
}

size_t adclient_control_live_subscribers() { return read_locked(&client_state::live_subscribers); }
