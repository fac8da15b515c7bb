// The header record a save payload starts with: which slot it was made for,
// when, how long the player had played and how large the script variable
// block behind it is. The game keeps one per slot and one more for itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/saves/calendar_time.h"

struct save_slot_header {
  uint32_t slot;  // kept modulo 100
  char time_text[9];  // "hh:mm:ss" and a zero
  char name[16];
  uint8_t pad_;
  char16_t title[14];
  uint8_t spare[2];
  calendar_time time_stamp;
  int32_t real_world_timer;   // whole seconds of play
  uint32_t script_data_size;  // bytes of the script variable block in the payload
  uint32_t valid;             // 1 once saved
};
static_assert(sizeof(save_slot_header) == 108, "save_slot_header is 108 bytes");
static_assert(offsetof(save_slot_header, time_text) == 4);
static_assert(offsetof(save_slot_header, name) == 13);
static_assert(offsetof(save_slot_header, title) == 30);
static_assert(offsetof(save_slot_header, time_stamp) == 60);
static_assert(offsetof(save_slot_header, real_world_timer) == 96);
static_assert(offsetof(save_slot_header, script_data_size) == 100);
static_assert(offsetof(save_slot_header, valid) == 104);

// A header for the slot (its number modulo 100); texts empty, numbers 0.
// A header made without a slot gets -1 modulo 100, that is 95.
save_slot_header save_slot_header_make(int32_t slot);

// Stamps a header for saving: the time of day as its text, the time stamp,
// the play timer, the script block's size, and valid.
void save_slot_header_stamp(save_slot_header* header, const calendar_time& now, int32_t real_world_timer,
                            uint32_t script_data_size);

// The three texts end inside their arrays (a header read from a file is
// shown by the menus as it stands).
bool save_slot_header_texts_ended(const save_slot_header& header);

// The game's four slot headers.
inline constexpr uint32_t save_header_slot_count = 4;
// The fixed texts of a header made for testing the save screens: time
// "21:38:50", name "qn3_save_data", title "TESTGARBAGE".
void save_slot_header_fill_test(save_slot_header* header);
// Header i of the four, or null.
save_slot_header* save_headers_get(save_slot_header* headers, uint32_t i);
// Copies the header into the entry of its own slot number and answers that
// entry; a slot number of 4 or more stores nothing and answers null.
save_slot_header* save_headers_store(save_slot_header* headers, const save_slot_header& header);
