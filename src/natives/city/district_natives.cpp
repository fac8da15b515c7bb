/*
 * Gives scripts a list of functions that act on the world's region table or wait for its streamer.
 * A body pops its arguments, looks the table up afresh, acts, and pushes a number if the function
 * has an answer. Returning true ends the call, while false makes the script wait and run the body
 * again later. The waiting function keeps its count on the calling script's stack and not in the
 * function object, so separate waits do not share a count.
 */
#include "natives/city/district_natives.h"

#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The body of the natives that take one district word and answer nothing.
template <void (*apply)(region_table*, uint32_t)>
class district_word_native : public script_library_function {
 public:
  // Passing the operation as a template argument gives each function below its own type, which
  // script_native_entry needs to tell them apart, while they share this one body.
  explicit district_word_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The argument is popped before the table is looked up, so the stack ends up the same whether
    // or not there is a table.
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    if (region_table* t = world_region_table()) apply(t, script_native_word(at, 0));
    return true;
  }
};

void lock(region_table* t, uint32_t id) { t->lock_district(id); }
void unlock(region_table* t, uint32_t id) { t->unlock_district(id); }
void purge(region_table* t, uint32_t id) { t->purge_district(id); }
// Forcing and unforcing take the hash of a region's name, unlike the three above, which take a
// district id. A region without district info can therefore still be forced.
void force(region_table* t, uint32_t name_hash) { t->force_region(name_hash); }
void unforce(region_table* t, uint32_t name_hash) { region_table_unforce_region(t, name_hash); }

class slf__lock_district__uint__t final : public district_word_native<lock> {
  using district_word_native::district_word_native;
};
class slf__unlock_district__uint__t final : public district_word_native<unlock> {
  using district_word_native::district_word_native;
};
class slf__purge_district__uint__t final : public district_word_native<purge> {
  using district_word_native::district_word_native;
};
class slf__force_region__uint__t final : public district_word_native<force> {
  using district_word_native::district_word_native;
};
class slf__unforce_region__uint__t final : public district_word_native<unforce> {
  using district_word_native::district_word_native;
};

// There is no argument to pop and no answer to push, so the stack is left as it was.
class slf__unforce_all_regions__t final : public script_library_function {
 public:
  explicit slf__unforce_all_regions__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    region_table_unforce_all_regions(world_region_table());
    return true;
  }
};

// 0.0 without a region table or for an unknown district.
class slf__is_district_loaded__uint__t final : public script_library_function {
 public:
  explicit slf__is_district_loaded__uint__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    region_table* t = world_region_table();
    region* r = t != nullptr ? t->find_by_district_id(script_native_word(at, 0)) : nullptr;
    // Once the argument is popped, exactly one answer is pushed on every path; a missing table or
    // district gives a null region, which reads as false.
    script_native_push_bool(stack, r != nullptr && r->is_loaded());
    return true;
  }
};

// Counts the resumed calls that find the streamer settled in the slot above
// the arguments; it finishes once more than three frames in a row did, and
// any frame with work pending starts the count again. The first call always
// waits.
class slf__wait_for_streamer_to_reach_equilibrium__t final : public script_library_function {
 public:
  explicit slf__wait_for_streamer_to_reach_equilibrium__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* count_slot = nullptr;
    if (script_native_wait_arguments(stack, n, 0, &count_slot) == nullptr) return true;
    // The district partition's streamer at rest (idle, nothing queued, every
    // slot free or loaded) is the streamer's equilibrium.
    if (script_native_resumed(stack) && district_streamer_settled()) {
      // With a settled streamer the first call writes 0, the next three write 1, 2 and 3 and keep
      // waiting, and the fifth writes 4 and finishes.
      const uint32_t count = script_slot_read<uint32_t>(count_slot) + 1;
      script_slot_write(count_slot, count);
      return count > 3;
    }
    // The first call also comes through here, which gives the slot its starting value before
    // anything reads it. Later, a busy frame after a count of 3 puts it back to 0, and four more
    // settled calls are needed.
    script_slot_write(count_slot, uint32_t{0});
    return false;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__lock_district__uint__t>({0, 824, "slf__lock_district__uint__t"}),
    script_native_entry<slf__unlock_district__uint__t>({0, 603, "slf__unlock_district__uint__t"}),
    script_native_entry<slf__purge_district__uint__t>({0, 605, "slf__purge_district__uint__t"}),
    script_native_entry<slf__force_region__uint__t>({0, 142, "slf__force_region__uint__t"}),
    script_native_entry<slf__unforce_region__uint__t>({0, 377, "slf__unforce_region__uint__t"}),
    script_native_entry<slf__unforce_all_regions__t>({0, 604, "slf__unforce_all_regions__t"}),
    script_native_entry<slf__is_district_loaded__uint__t>({0, 825, "slf__is_district_loaded__uint__t"}),
    script_native_entry<slf__wait_for_streamer_to_reach_equilibrium__t>(
        {0, 378, "slf__wait_for_streamer_to_reach_equilibrium__t"}),
};

}  // namespace

// The array has static storage, so the span stays valid for as long as the program runs.
std::span<const script_core_native> district_natives() { return all; }
