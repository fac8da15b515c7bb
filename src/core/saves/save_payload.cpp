/*
 * Computes the size of a save payload, lays its parts out, and finds them again. The writer
 * appends to one vector: begin must come first, then raw, then the four blocks in layout order,
 * because the reader expects that sequence. The reader moves a single bounded position forward and
 * collects its findings in a local view, which is handed over only when the last part ends exactly
 * at the end of the payload.
 */
#include "core/saves/save_payload.h"

#include <cstring>

uint32_t save_payload_size(uint32_t achievement_size, uint32_t script_size, uint32_t quest_size,
                           uint32_t rpg_size, uint32_t progression_size) {
  uint64_t total = uint64_t{save_payload_game_header_offset} + save_payload_achievement_area(achievement_size);
  // Above this limit the sum inside the area formula wraps, so the total begun above is dropped
  // unused.
  if (achievement_size > UINT32_MAX - 115u) return UINT32_MAX;
  total += script_size;
  total += 4u + uint64_t{quest_size};
  total += 4u + save_payload_mission_block_size;
  total += 4u + uint64_t{rpg_size};
  total += 4u + uint64_t{progression_size};
  // A total of exactly UINT32_MAX is refused as well, which keeps that value free to mean "too
  // large".
  return total >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

uint8_t* save_payload_writer::grow(uint32_t size) {
  // An offset is kept because resize may move the bytes and leave an earlier pointer dangling.
  size_t at = out_->size();
  out_->resize(at + size, 0);
  return out_->data() + at;
}

uint8_t* save_payload_writer::begin(const save_slot_header& slot_header, const save_slot_header& game_header,
                                    uint32_t achievement_size) {
  // The area covers the game header, the size word and the record padded to four bytes. For a
  // record of 23 bytes, 138 rounds down to 136, so the area ends at 248 and the byte at 247 stays
  // zero.
  const uint32_t area = save_payload_achievement_area(achievement_size);
  uint8_t* p = grow(save_payload_game_header_offset + area);
  std::memcpy(p, &slot_header, sizeof slot_header);
  std::memcpy(p + sizeof slot_header, &area, 4);
  std::memcpy(p + save_payload_game_header_offset, &game_header, sizeof game_header);
  std::memcpy(p + save_payload_achievement_size_offset, &achievement_size, 4);
  return p + save_payload_achievement_offset;
}

// The size is not stored here: it must equal script_data_size in the slot header given to begin,
// or the reader looks for the next block in the wrong place.
uint8_t* save_payload_writer::raw(uint32_t size) { return grow(size); }

uint8_t* save_payload_writer::block(uint32_t size) {
  uint8_t* p = grow(4 + size);
  // Copied with memcpy because a block of odd length leaves the next word unaligned.
  std::memcpy(p, &size, 4);
  return p + 4;
}

namespace {

// Reads forward through the payload; every read is bounded by what is left.
class bounded_reader {
 public:
  bounded_reader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  // The position never passes size_, so this cannot wrap.
  uint32_t left() const { return size_ - at_; }
  uint32_t at() const { return at_; }
  bool u32(uint32_t* out) {
    if (left() < 4) return false;
    std::memcpy(out, data_ + at_, 4);
    at_ += 4;
    return true;
  }
  bool span(uint32_t size, save_payload_span* out) {
    // Comparing with what is left avoids adding a damaged size to the position, which could wrap.
    if (size > left()) return false;
    out->data = data_ + at_;
    out->size = size;
    at_ += size;
    return true;
  }
  bool block(save_payload_span* out) {
    uint32_t size;
    return u32(&size) && span(size, out);
  }
  bool skip_to(uint32_t offset) {
    if (offset < at_ || offset > size_) return false;
    at_ = offset;
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t at_ = 0;
};

bool fail(const char** reason, const char* text) {
  if (reason != nullptr) *reason = text;
  return false;
}

}  // namespace

bool save_payload_read(const uint8_t* data, uint32_t size, save_payload_view* view, const char** reason) {
  if (data == nullptr && size != 0) return fail(reason, "no payload");
  bounded_reader in(data, size);
  // Filled in place of *view so that a refusal leaves the caller's view untouched.
  save_payload_view v;
  save_payload_span header;
  if (!in.span(sizeof v.slot_header, &header)) return fail(reason, "too short for its headers");
  std::memcpy(&v.slot_header, header.data, sizeof v.slot_header);
  uint32_t area = 0;
  if (!in.u32(&area)) return fail(reason, "too short for its headers");
  if (!in.span(sizeof v.game_header, &header)) return fail(reason, "too short for its headers");
  std::memcpy(&v.game_header, header.data, sizeof v.game_header);
  uint32_t achievement_size = 0;
  if (!in.u32(&achievement_size)) return fail(reason, "too short for its headers");
  // The limit is tested before the formula: 0xFFFFFFF0 + 115 wraps to 99, and a damaged area word
  // of 96 would then seem to match.
  if (achievement_size > UINT32_MAX - 115u || area != save_payload_achievement_area(achievement_size))
    return fail(reason, "the achievement area does not match the achievement record's size");
  if (!in.span(achievement_size, &v.achievements)) return fail(reason, "the achievement record runs past its end");
  // The record may fit while its padding does not: 23 bytes end at 247 but the area ends at 248.
  // The sum is in 64 bits because the area can come within four of 2^32.
  if (uint64_t{save_payload_game_header_offset} + area > size || !in.skip_to(save_payload_game_header_offset + area))
    return fail(reason, "the achievement area runs past its end");
  if (!save_slot_header_texts_ended(v.slot_header) || !save_slot_header_texts_ended(v.game_header))
    return fail(reason, "a header's texts do not end");
  if (!in.span(v.slot_header.script_data_size, &v.script_vars))
    return fail(reason, "the script variables run past its end");
  if (!in.block(&v.quest_givers)) return fail(reason, "the quest-giver data runs past its end");
  if (!in.block(&v.mission)) return fail(reason, "the mission block runs past its end");
  if (v.mission.size != save_payload_mission_block_size) return fail(reason, "the mission block is not 20 bytes");
  if (!in.block(&v.rpg)) return fail(reason, "the hero's stats run past its end");
  if (!in.block(&v.progression)) return fail(reason, "the hero progression data runs past its end");
  if (in.left() != 0) return fail(reason, "bytes follow the hero progression data");
  *view = v;
  return true;
}
