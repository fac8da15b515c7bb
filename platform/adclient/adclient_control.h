// Test control of the advertising client stand-in. Inert unless used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class XMassiveAdClientSubscriber;

// Whether Initialize hands out a client (default false).
void adclient_control_set_enabled(bool enabled);
// Forgets the client and the counts.
void adclient_control_reset();
size_t adclient_control_initialize_calls();
size_t adclient_control_shutdown_calls();
// Calls made while no client was live (after Shutdown or when off).
size_t adclient_control_calls_without_client();
size_t adclient_control_enter_zone_calls();
size_t adclient_control_update_calls();
// The zone of the last EnterZone ("" before one).
const char* adclient_control_last_zone();
// The record handed to the last Initialize (null before one).
const void* adclient_control_last_settings();
// Subscribers constructed and not yet destroyed.
size_t adclient_control_live_subscribers();

// A picture the next Update hands to every live subscriber named
// `subscriber` (the bytes are copied; the client's word is 0).
void adclient_control_queue_picture(const char* subscriber, const void* data, size_t size, uint32_t stamp);
// Whether each Update asks every live subscriber for its impression.
void adclient_control_request_impressions(bool each_update);

struct adclient_picture_answer {
  const XMassiveAdClientSubscriber* subscriber;
  uint32_t stamp;
  uint32_t answer;
};
// What the subscribers answered to delivered pictures, in order.
std::vector<adclient_picture_answer> adclient_control_picture_answers();

constexpr size_t adclient_impression_bytes = 32;
struct adclient_impression {
  const XMassiveAdClientSubscriber* subscriber;
  std::string name;
  uint8_t record[adclient_impression_bytes];
};
// Every SetImpression since the last reset, in order.
std::vector<adclient_impression> adclient_control_impressions();
