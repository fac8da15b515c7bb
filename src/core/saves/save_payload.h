// The layout of a save payload (what a slot file holds after its length
// word), in this order:
//   [0, 108)    the slot's header record
//   [108, 112)  u32 H = (A + 115) rounded down to a multiple of 4
//   [112, 220)  the game's header record
//   [220, 224)  u32 A, then A bytes of the achievement record; zeros up to 112 + H
//   the script game variables, no length word (the slot header's script data size)
//   u32 n + the quest givers' data
//   u32 20 + the mission manager's block
//   u32 n + the hero's stats (rpg interface) data
//   u32 n + the hero progression data, which ends the payload.
// The writer lays it out; the reader checks every length against the bytes
// that are left before it hands out any part, so nothing of a damaged
// payload is used.
#pragma once

#include <cstdint>
#include <vector>

#include "core/saves/save_slot_header.h"

inline constexpr uint32_t save_payload_game_header_offset = 112;
inline constexpr uint32_t save_payload_achievement_size_offset = 220;
inline constexpr uint32_t save_payload_achievement_offset = 224;
inline constexpr uint32_t save_payload_mission_block_size = 20;

// H: the bytes from the game header to the script variables.
constexpr uint32_t save_payload_achievement_area(uint32_t achievement_size) { return (achievement_size + 115u) & ~3u; }

// The whole payload of those part sizes; UINT32_MAX when it cannot be held
// in 32 bits.
uint32_t save_payload_size(uint32_t achievement_size, uint32_t script_size, uint32_t quest_size,
                           uint32_t rpg_size, uint32_t progression_size);

// Appends the parts in order. Each call returns the zeroed room it added for
// the caller to fill at once (a later call may move the buffer).
class save_payload_writer {
 public:
  explicit save_payload_writer(std::vector<uint8_t>* out) : out_(out) {}

  // The two headers, H and A: the room for the achievement record.
  uint8_t* begin(const save_slot_header& slot_header, const save_slot_header& game_header,
                 uint32_t achievement_size);
  // Bytes without a length word (the script variables).
  uint8_t* raw(uint32_t size);
  // A length word and the bytes.
  uint8_t* block(uint32_t size);

 private:
  uint8_t* grow(uint32_t size);
  std::vector<uint8_t>* out_;
};

struct save_payload_span {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

struct save_payload_view {
  save_slot_header slot_header;
  save_slot_header game_header;
  save_payload_span achievements;
  save_payload_span script_vars;
  save_payload_span quest_givers;
  save_payload_span mission;
  save_payload_span rpg;
  save_payload_span progression;
};

// Finds the parts of a payload. False, with the reason, when a length word
// claims more than is left, H does not agree with A, the mission block is
// not 20 bytes, a header's texts do not end, or bytes follow the last part.
// The spans point into `data`.
bool save_payload_read(const uint8_t* data, uint32_t size, save_payload_view* view, const char** reason);
