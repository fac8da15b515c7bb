// Network sockets stand-in: start-up counting only, never a connection.
#include "winsock/winsock.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/call_log.h"
#include "winsock/winsock_control.h"

namespace {

// One process-wide record behind every function here; lock guards all the other fields. As ready
// starts false, WSAStartup fails until winsock_control_set_ready(true), and open counts successful
// startups not yet matched by a cleanup.
struct socket_state {
  std::mutex lock;
  bool ready = false;
  size_t startup_calls = 0;
  size_t cleanup_calls = 0;
  size_t open = 0;
  uint16_t last_version = 0;
};

// Created on first use and never deleted, so it stays valid for calls made during static
// destruction.
socket_state& state() {
  static socket_state* s = new socket_state;
  return *s;
}

// The counters' readers: one locked read of a field.
template <class T>
T read_locked(T socket_state::*field) {
  socket_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The value is copied out before the guard releases the lock.
  return s.*field;
}

}  // namespace

int WSAStartup(WORD version_requested, WSADATA* data) {
  socket_state& s = state();
  int result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Counted before any check, so failed calls also raise the count and replace last_version.
    ++s.startup_calls;
    s.last_version = version_requested;
    // Tested before readiness: a null pointer gives WSAEFAULT even while not ready.
    if (data == nullptr) {
      result = WSAEFAULT;
    } else if (!s.ready) {
      result = WSASYSNOTREADY;
    } else {
      result = 0;
      ++s.open;
    }
  }
  // The caller's record is filled outside the lock, and left untouched on failure.
  if (result == 0) {
    memset(data, 0, sizeof *data);
    data->wVersion = version_requested;
    data->wHighVersion = winsock_version(2, 2);
    snprintf(data->szDescription, sizeof data->szDescription, "stand-in sockets (no connections)");
    snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  }
  char args[32];
  // Version 0x0202 with success logs "0x0202 -> 0".
  snprintf(args, sizeof args, "0x%04x -> %d", version_requested, result);
  platform::call_log_record("winsock", "WSAStartup", args);
  return result;
}

int WSACleanup() {
  socket_state& s = state();
  int result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.cleanup_calls;
    // An unmatched cleanup fails here, which also keeps the unsigned count from wrapping below
    // zero.
    if (s.open == 0) {
      result = SOCKET_ERROR;
    } else {
      --s.open;
      result = 0;
    }
  }
  platform::call_log_record("winsock", "WSACleanup", result == 0 ? "-> 0" : "-> error");
  return result;
}

void winsock_control_set_ready(bool ready) {
  socket_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Affects later startups only; those already open stay counted.
  s.ready = ready;
}

void winsock_control_reset() {
  socket_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Readiness survives a reset, but open startups are forgotten, so their later WSACleanup returns
  // SOCKET_ERROR.
  s.startup_calls = s.cleanup_calls = s.open = 0;
  s.last_version = 0;
}

size_t winsock_control_startup_calls() { return read_locked(&socket_state::startup_calls); }

size_t winsock_control_cleanup_calls() { return read_locked(&socket_state::cleanup_calls); }

size_t winsock_control_open_startups() { return read_locked(&socket_state::open); }

uint16_t winsock_control_last_version() { return read_locked(&socket_state::last_version); }
