/*
 * Builds, stamps and files the header records. A header is made zeroed for a slot, stamped just
 * before saving, and copied into the array entry its own slot number names. Lookup does the range
 * check for both reading and storing, so a slot of 4 or more ends as null.
 */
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
  // Eight characters are copied and the ninth byte is set to zero, so "07:05:09" fills the field
  // exactly.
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
  // The title has 16-bit units, so a byte search would stop at the zero high byte of an ordinary
  // letter.
  for (char16_t c : header.title)
    if (c == 0) return true;
  return false;
}

void save_slot_header_fill_test(save_slot_header* header) {
  std::memcpy(header->time_text, "21:38:50", 9);
  std::memset(header->name, 0, sizeof header->name);
  std::memcpy(header->name, "qn3_save_data", 13);
  std::memset(header->title, 0, sizeof header->title);
  const char* title = "TESTGARBAGE";
  // Eleven letters are widened one by one; the cleared array supplies the ending zero.
  for (size_t i = 0; title[i] != 0 && i < 14; ++i) header->title[i] = static_cast<char16_t>(title[i]);
}

save_slot_header* save_headers_get(save_slot_header* headers, uint32_t i) {
  return i < save_header_slot_count ? &headers[i] : nullptr;
}

save_slot_header* save_headers_store(save_slot_header* headers, const save_slot_header& header) {
  save_slot_header* entry = save_headers_get(headers, header.slot);
  if (entry != nullptr) *entry = header;
  return entry;
}
