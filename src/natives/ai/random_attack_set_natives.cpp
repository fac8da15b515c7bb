#include "natives/ai/random_attack_set_natives.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/debug/debug.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The number fields of an attack record, by index.
constexpr int field_id = 1;
constexpr int field_max_weight = 2;
constexpr int field_weight = 3;
constexpr int field_rate = 5;
constexpr int field_mark = 6;
// The word of a set that refers to its array of attacks.
constexpr int set_attacks_word = 2;

template <class T>
T* pointer_of(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}
uint32_t first_word(const script_ref_element& e) {
  uint32_t w;
  std::memcpy(&w, e.bytes, 4);
  return w;
}

// The array behind a word when the reference table holds it live as an
// array; a stale or stray word, or a string's item, is no array.
const script_ref_item* live_array(uint32_t word) {
  const auto* item = pointer_of<const script_ref_item>(word);
  return item != nullptr && script_ref_kind_of(item) == script_ref_kind::array ? item : nullptr;
}

// A set's attacks: a live array whose elements each refer to a record.
// Anything else is refused with a report, so a set whose array has gone
// (or a word that never was a set) is never written through.
struct attack_list {
  const script_ref_item* items = nullptr;
  float* record(uint32_t i) const { return pointer_of<float>(first_word(items->elements[i])); }
  uint32_t count() const { return items != nullptr && items->elements != nullptr ? items->count : 0; }
};
// A set is the caller's own variable: its words are read only where the
// thread's variables hold them (a stray word faults the thread).
constexpr uint32_t set_bytes = (set_attacks_word + 1) * sizeof(uint32_t);
attack_list attacks_of(script_stack* stack, uint32_t set_word, const char* native) {
  const auto* set = reinterpret_cast<const uint32_t*>(script_native_variable(stack, set_word, set_bytes));
  if (set == nullptr) return {};
  attack_list list{live_array(set[set_attacks_word])};
  if (list.items == nullptr) {
    debug_printf("%s: the attack set's array is not a live dynamic_array; nothing done\n", native);
    return {};
  }
  for (uint32_t i = 0; i < list.count(); ++i)
    if (list.record(i) == nullptr) {
      debug_printf("%s: attack %u of the set has no record; nothing done\n", native, i);
      return {};
    }
  return list;
}

// The number in element i of a number array (0 past its end or for no
// live array).
float number_at(const script_ref_item* numbers, uint32_t i) {
  if (numbers == nullptr || numbers->elements == nullptr || i >= numbers->count) return 0.0f;
  float f;
  std::memcpy(&f, numbers->elements[i].bytes, 4);
  return f;
}
uint32_t numbers_count(const script_ref_item* numbers) {
  return numbers != nullptr && numbers->elements != nullptr ? numbers->count : 0;
}

void recharge(script_stack* stack, uint32_t set_word, float dt, const char* native) {
  const attack_list list = attacks_of(stack, set_word, native);
  for (uint32_t i = 0; i < list.count(); ++i) {
    float* r = list.record(i);
    r[field_weight] += r[field_rate] * dt;
    if (r[field_weight] > r[field_max_weight]) r[field_weight] = r[field_max_weight];
  }
}

void frame_advance(script_stack* s, const uint8_t* at) {
  recharge(s, script_native_word(at, 0), script_native_num(at, n), "random_attack_set::_frame_advance");
}
void frame_advance_array(script_stack* s, const uint8_t* at) {
  const script_ref_item* sets = script_native_array(s, at, 0);
  const float dt = script_native_num(at, n);
  // A faulted thread goes no further through the sets.
  for (uint32_t i = 0; i < numbers_count(sets) && !vm_thread_faulted(s->owner); ++i)
    recharge(s, first_word(sets->elements[i]), dt, "random_attack_set::_frame_advance_array");
}

// (set, excluded ids, first bonuses, second bonuses): an unmarked attack
// drawn by weight, else the unmarked attack of the largest weight; -1 with
// none.
void request_attack_index(script_stack* s, const uint8_t* at) {
  const attack_list list = attacks_of(s, script_native_word(at, 0), "random_attack_set::_request_attack_index");
  const script_ref_item* excluded = script_native_array(s, at, n);
  const script_ref_item* bonus_a = script_native_array(s, at, 2 * n);
  const script_ref_item* bonus_b = script_native_array(s, at, 3 * n);
  const uint32_t count = list.count();
  if (count == 0) {
    script_stack_push_num(s, -1.0f);
    return;
  }
  auto weight = [&](uint32_t i) {
    return list.record(i)[field_weight] + number_at(bonus_a, i) + number_at(bonus_b, i);
  };
  auto unmarked = [&](uint32_t i) { return list.record(i)[field_mark] < 0.0001f; };
  float sum = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    float* r = list.record(i);
    r[field_mark] = 0.0f;
    for (uint32_t k = 0; k < numbers_count(excluded); ++k)
      if (number_at(excluded, k) == r[field_id]) r[field_mark] = 1.0f;
    if (unmarked(i) && weight(i) > 0.0f) sum += weight(i);
  }
  int32_t chosen = -1;
  if (sum > 0.0f) {
    const float r = static_cast<float>(std::rand()) / 32767.0f * sum;
    float running = 0.0f;
    for (uint32_t i = 0; i < count && chosen < 0; ++i) {
      if (!unmarked(i) || !(weight(i) > 0.0f)) continue;
      running += weight(i);
      if (running >= r) chosen = static_cast<int32_t>(i);
    }
  }
  if (chosen < 0) {
    float best = -999999.0f;
    for (uint32_t i = 0; i < count; ++i) {
      if (!unmarked(i)) continue;
      if (weight(i) > best) {
        chosen = static_cast<int32_t>(i);
        best = weight(i);
      }
    }
  }
  script_stack_push_num(s, chosen >= 0 && static_cast<uint32_t>(chosen) < count ? static_cast<float>(chosen) : -1.0f);
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<2 * n, frame_advance>({0, 147, "slf__random_attack_set___frame_advance__random_attack_set__num__t"}),
    entry<2 * n, frame_advance_array>({0, 382, "slf__random_attack_set___frame_advance_array__dynamic_array__num__t"}),
    entry<4 * n, request_attack_index>(
        {0, 609, "slf__random_attack_set___request_attack_index__random_attack_set__dynamic_array__dynamic_array__dynamic_array__t"}),
};

}  // namespace

std::span<const script_core_native> random_attack_set_natives() { return all; }
