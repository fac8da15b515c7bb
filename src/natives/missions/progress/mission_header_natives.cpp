/*
 * Answers script queries about mission headers with constants, and starts a district instance's
 * own set-up function on a new script thread. The set-up call goes from the manager's running
 * header to its district instance, from the instance's first member to a function name, and from
 * that name to a signature hash that can be spawned. Its answer tells whether a thread was
 * started.
 */
#include "natives/missions/progress/mission_header_natives.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/strings/string_hash.h"
#include "script/calls/script_thread_spawn.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

void answer_zero(script_stack* stack, const uint8_t*) { script_stack_push_num(stack, 0.0f); }
void answer_minus_one(script_stack* stack, const uint8_t*) { script_stack_push_num(stack, -1.0f); }
void answer_false(script_stack* stack, const uint8_t*) { script_native_push_bool(stack, false); }
void answer_nothing(script_stack*, const uint8_t*) {}

// The running mission's district instance (its district script run up to
// date first) starts the function that the instance's first text names,
// with the argument; without one the mission has ended.
void setup_mission_instance_parameters(script_stack* stack, const uint8_t* at) {
  mission_manager* m = g_mission_manager;
  script_instance* district = m != nullptr ? m->find_district_instance(m->running.header, true) : nullptr;
  if (district == nullptr) {
    if (m != nullptr) m->flags |= mf_mission_ended;
    script_native_push_bool(stack, false);
    return;
  }
  // The first 4 bytes of the instance hold the text's address as a 32-bit word, which is widened
  // to a pointer. If member gives null, the word stays 0 and no function is started.
  const uint8_t* first = district->member(0, 4);
  uint32_t word = 0;
  if (first != nullptr) std::memcpy(&word, first, 4);
  const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
  vm_thread* thread = nullptr;
  if (name != nullptr && name[0] != '\0') {
    // The spawn goes by the hash of a full signature, so a bare name gets its argument list added:
    // setup becomes setup(mission_district_instance_base). A name that already has a bracket is
    // used as it stands.
    const std::string signature =
        std::strchr(name, '(') != nullptr ? std::string(name) : std::string(name) + "(mission_district_instance_base)";
    thread = script_thread_spawn_by_signature(compute_string_hash(signature.c_str()), district, 0);
    // The argument goes on the new thread's stack, for the started function to take; the caller's
    // stack gets only the answer.
    if (thread != nullptr) script_stack_push_word(&thread->stack, script_native_word(at, 0));
  }
  // An empty text or a failed spawn also answers false but, unlike a missing instance, does not
  // mark the mission as ended.
  script_native_push_bool(stack, thread != nullptr);
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<n, answer_zero>({0, 484, "slf__is_mission_eligible__entity__t"}),
    entry<n, answer_minus_one>({0, 707, "slf__get_mission_index__entity__t"}),
    entry<n, answer_false>({0, 253, "slf__mission_icon_punched__entity__t"}),
    entry<n, answer_minus_one>({0, 708, "slf__get_mission_caption_index__entity__t"}),
    entry<3 * n, answer_nothing>({0, 713, "slf__set_mission_meta_text__widget_3d__entity__num__t"}),
    entry<n, setup_mission_instance_parameters>(
        {0, 15, "slf__setup_mission_instance_parameters__mission_district_instance_base__t"}),
};

}  // namespace

std::span<const script_core_native> mission_header_natives() { return all; }
