// Advertising client stand-in: one static client, live between Initialize
// and Shutdown when enabled.
#include "adclient/adclient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adclient/adclient_control.h"
#include "common/call_log.h"

namespace {

// Imitates an advertising client: it counts and logs calls, and hands pictures queued through the
// control functions to subscribers of the matching name on the next live Update. Client,
// subscribers and control functions share one client_state, guarded by its mutex except where the
// last zone is read. Enabling has to precede Initialize, which copies enabled into live; Shutdown
// and the reset clear live. Subscribers enlist on construction and leave on destruction, and their
// answers and impressions are kept for the control functions to return.
struct client_state {
  std::mutex lock;
  bool enabled = false;
  bool live = false;
  size_t initialize_calls = 0;
  size_t shutdown_calls = 0;
  // Counts Shutdown, EnterZone and Update calls made while not live; Instance is not counted.
  size_t calls_without_client = 0;
  size_t enter_zone_calls = 0;
  size_t update_calls = 0;
  char last_zone[64] = "";
  // Kept as an address for comparison; it is not dereferenced here.
  const void* last_settings = nullptr;
  size_t live_subscribers = 0;
  std::vector<XMassiveAdClientSubscriber*> subscribers;  // live, in order of construction
  struct picture {
    std::string subscriber;
    std::vector<uint8_t> bytes;
    uint32_t stamp;
  };
  std::vector<picture> pictures;  // queued for the next Update
  bool ask_impressions = false;
  std::vector<adclient_picture_answer> answers;
  std::vector<adclient_impression> impressions;
};

client_state& state() {
  // Allocated on first use and never deleted, so subscribers destroyed during program exit can
  // still lock it.
  static client_state* s = new client_state;
  return *s;
}

// The counters' readers: one locked read of a field.
template <class T>
T read_locked(T client_state::*field) {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The result is copied before guard unlocks, so a vector comes back as a complete snapshot.
  return s.*field;
}

}  // namespace

XMassiveAdClient& XMassiveAdClient::self() {
  // The same object serves every session; whether it is live is recorded in client_state.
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
    // Calling Initialize again after disabling therefore turns a live client off.
    s.live = s.enabled;
    // The local copy keeps the log and the return value in agreement once the lock is released.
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
  // The longest text is 36 characters (two 11-character numbers, the separator and the suffix), so
  // it fits with its terminator.
  snprintf(args, sizeof args, "%d, %d%s", flush, reserved, was_live ? "" : " (no client)");
  platform::call_log_record("adclient", "Shutdown", args);
}

void XMassiveAdClient::EnterZone(const char* zone) {
  client_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.enter_zone_calls;
    if (!s.live) ++s.calls_without_client;
    // Stored even without a live client, and cut to 63 characters. A null zone is stored as empty
    // text but logged as "(null)".
    snprintf(s.last_zone, sizeof s.last_zone, "%s", zone != nullptr ? zone : "");
  }
  platform::call_log_record("adclient", "EnterZone", zone != nullptr ? zone : "(null)");
}

void XMassiveAdClient::Update(int reserved) {
  (void)reserved;
  client_state& s = state();
  std::vector<client_state::picture> pictures;
  std::vector<XMassiveAdClientSubscriber*> subscribers;
  bool ask = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.update_calls;
    // Returning before the swap leaves queued pictures waiting for a later live Update.
    if (!s.live) {
      ++s.calls_without_client;
      return;
    }
    // The swap empties the queue, so a picture is offered during one Update and then dropped, even
    // if no subscriber matched.
    pictures.swap(s.pictures);
    // These pointers are used until Update returns, so the listed subscribers must live that long.
    // One constructed in a callback is first seen by the next Update.
    subscribers = s.subscribers;
    ask = s.ask_impressions;
  }
  // The subscribers run unlocked: they call SetImpression, and a test's
  // subscriber may read the counts.
  for (const client_state::picture& p : pictures) {
    for (XMassiveAdClientSubscriber* sub : subscribers) {
      // Names must match exactly, and Accepts is asked only after a match. Two subscribers with
      // the same name both get the picture and give two answers.
      if (strcmp(sub->subscriber_name(), p.subscriber.c_str()) != 0 || !sub->Accepts(0)) continue;
      const uint32_t answer =
          sub->OnPicture(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), 0, p.stamp);
      // Locked only after OnPicture has returned: std::mutex is not recursive, and SetImpression
      // takes the same lock.
      std::lock_guard<std::mutex> guard(s.lock);
      s.answers.push_back({sub, p.stamp, answer});
    }
  }
  // Asks every listed subscriber, with no test of name or Accepts, after the pictures are
  // delivered.
  if (ask)
    for (XMassiveAdClientSubscriber* sub : subscribers) sub->OnImpressionRequest();
}

void adclient_control_set_enabled(bool enabled) {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Takes effect at the next Initialize; a client that is already live stays live.
  s.enabled = enabled;
}

void adclient_control_reset() {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // enabled, subscribers and live_subscribers are left alone: the subscriber objects still exist,
  // and their destructors will lower the count.
  s.live = false;
  s.initialize_calls = s.shutdown_calls = s.calls_without_client = 0;
  s.enter_zone_calls = s.update_calls = 0;
  s.last_zone[0] = '\0';
  s.last_settings = nullptr;
  s.pictures.clear();
  s.ask_impressions = false;
  s.answers.clear();
  s.impressions.clear();
}

void adclient_control_queue_picture(const char* subscriber, const void* data, size_t size, uint32_t stamp) {
  client_state& s = state();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::lock_guard<std::mutex> guard(s.lock);
  // Name and bytes are copied, so the caller's buffers may go afterwards. Null data queues an
  // empty picture whatever size says.
  s.pictures.push_back({subscriber != nullptr ? subscriber : "",
                        bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>(),
                        stamp});
}

void adclient_control_request_impressions(bool each_update) {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.ask_impressions = each_update;
}

std::vector<adclient_picture_answer> adclient_control_picture_answers() {
  return read_locked(&client_state::answers);
}

std::vector<adclient_impression> adclient_control_impressions() { return read_locked(&client_state::impressions); }

size_t adclient_control_initialize_calls() { return read_locked(&client_state::initialize_calls); }

size_t adclient_control_shutdown_calls() { return read_locked(&client_state::shutdown_calls); }

size_t adclient_control_calls_without_client() { return read_locked(&client_state::calls_without_client); }

size_t adclient_control_enter_zone_calls() { return read_locked(&client_state::enter_zone_calls); }

size_t adclient_control_update_calls() { return read_locked(&client_state::update_calls); }

// The pointer leads into the shared buffer, so the next EnterZone or reset changes the text; copy
// it to keep it.
const char* adclient_control_last_zone() {
  // Read by tests after the client's calls, on the same thread.
  return state().last_zone;
}

const void* adclient_control_last_settings() { return read_locked(&client_state::last_settings); }

XMassiveAdClientSubscriber::XMassiveAdClientSubscriber(const char* name) : name_(name != nullptr ? name : "") {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.live_subscribers;
  // Enlisting does not depend on a live client, and this order is the order of delivery.
  s.subscribers.push_back(this);
}

XMassiveAdClientSubscriber::~XMassiveAdClientSubscriber() {
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  --s.live_subscribers;
  s.subscribers.erase(std::remove(s.subscribers.begin(), s.subscribers.end(), this), s.subscribers.end());
}

bool XMassiveAdClientSubscriber::Accepts(uint32_t) { return true; }

// A subscriber that does not override this still has its 0 recorded as an answer.
uint32_t XMassiveAdClientSubscriber::OnPicture(const void*, uint32_t, uint32_t, uint32_t) { return 0; }

void XMassiveAdClientSubscriber::OnImpressionRequest() {}

void XMassiveAdClientSubscriber::SetImpression(const void* record) {
  if (record == nullptr) return;
  adclient_impression entry{this, name_, {}};
  // The record must have at least adclient_impression_bytes readable bytes; the copy lets the
  // caller reuse it.
  memcpy(entry.record, record, adclient_impression_bytes);
  client_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.impressions.push_back(entry);
}

size_t adclient_control_live_subscribers() { return read_locked(&client_state::live_subscribers); }
