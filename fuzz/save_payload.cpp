// Save payloads (what a slot file holds after its length word): the reader
// finds the parts of the input or refuses it. A payload it takes has every
// part inside the input, in order, the mission block 20 bytes, and nothing
// after the last part.
#include <cstdint>
#include <cstring>

#include "core/saves/save_payload.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

namespace {

bool inside(const save_payload_span& s, const uint8_t* begin, const uint8_t* end) {
  return s.data >= begin && s.data <= end && s.size <= static_cast<size_t>(end - s.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  fuzz_buffer input(data, size);
  save_payload_view view;
  const char* reason = nullptr;
  if (!save_payload_read(input.data(), input.size(), &view, &reason)) {
    if (reason == nullptr) __builtin_trap();
    return 0;
  }
  const uint8_t* begin = input.data();
  const uint8_t* end = begin + size;
  const save_payload_span* parts[] = {&view.achievements, &view.script_vars, &view.quest_givers,
                                      &view.mission,      &view.rpg,         &view.progression};
  const uint8_t* previous = begin;
  for (const save_payload_span* part : parts) {
    if (!inside(*part, begin, end) || part->data < previous) __builtin_trap();
    previous = part->data + part->size;
  }
  if (view.mission.size != save_payload_mission_block_size) __builtin_trap();
  if (view.progression.data + view.progression.size != end) __builtin_trap();
  if (view.script_vars.size != view.slot_header.script_data_size) __builtin_trap();
  if (std::memcmp(&view.slot_header, begin, sizeof view.slot_header) != 0) __builtin_trap();
  return 0;
}
