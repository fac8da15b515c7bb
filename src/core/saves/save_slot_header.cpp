#include "core/saves/save_slot_header.h"

#include <cstdio>
#include <cstring>

save_slot_header save_slot_header_make(int32_t slot) {
  save_slot_header header{};
  // The remainder of a negative slot is taken as the unsigned word it is
  // stored in, so "no slot" (-1) comes out as 95.
  header.slot = static_cast<uint32_t>(slot) % 100u;
  return header;
}

namespace {

// Two digits of a field that a normalised calendar keeps in 0..99.
int two_digits(int32_t value) { return value < 0 ? 0 : value % 100; }

}  // namespace

void save_slot_header_stamp(save_slot_header* header, const calendar_time& now, int32_t real_world_timer,
                            uint32_t script_data_size) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", two_digits(now.hour), two_digits(now.minute),
                two_digits(now.second));
  std::memcpy(header->time_text, text, sizeof header->time_text - 1);
  header->time_text[sizeof header->time_text - 1] = 0;
  header->time_stamp = now;
  header->real_world_timer = real_world_timer;
  header->script_data_size = script_data_size;
  header->valid = 1;
}

bool save_slot_header_texts_ended(const save_slot_header& header) {
  if (std::memchr(header.time_text, 0, sizeof header.time_text) == nullptr) return false;
  if (std::memchr(header.name, 0, sizeof header.name) == nullptr) return false;
  for (char16_t c : header.title)
    if (c == 0) return true;
  return false;
}
