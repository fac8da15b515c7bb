// Script executables loaded, linked and run: what a pack hands the machine
// must be refused at load or fault only its own threads, whatever its code
// does. The first input byte chooses how the image comes in:
//   bit 0 clear: through the reader's checks, as the pack handler loads it;
//   bit 0 set:   walked and post-loaded only, so the manager's own checks
//                are all that stands between the bytes and the runner.
// The rest is the image. Once loaded and linked, every object gets an
// instance and every function of it a thread (its receiver that instance,
// the other argument bytes zero), and three frames run them. Each native
// slot of the registry is a stand-in that records its call and finishes, and
// the event hooks record what they are given, so a run reaches every
// instruction without the game above the machine. Runs are bounded by the
// fuzz build's step count, so code that loops for ever faults instead.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/scripts/script_machine.h"
#include "fuzz_support.h"
#include "script_fuzz_support.h"
#include "natives/missions/script/game_natives.h"
#include "script/executable/script_executable_format.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// What the run reached, kept small: only that it was reached matters.
uint32_t native_calls = 0;
uint32_t hook_calls = 0;
uint32_t next_callback_id = 1;

class recording_native : public script_library_function {
 public:
  explicit recording_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    ++native_calls;
    return true;
  }
};

void raise_global(vm_thread*, uint32_t, const void*, uint32_t) { ++hook_calls; }
void raise_instance(vm_thread*, uint32_t, script_instance*, const void*, uint32_t) { ++hook_calls; }
void raise_entity(vm_thread*, uint32_t, entity_handle, const void*, uint32_t) { ++hook_calls; }
void remove_global(vm_thread*, uint32_t) { ++hook_calls; }
void remove_instance(vm_thread*, uint32_t, script_instance*) { ++hook_calls; }
uint32_t add_global(vm_thread*, uint32_t, script_instance*, script_function*, const void*, bool) {
  ++hook_calls;
  return next_callback_id++;
}
uint32_t add_instance(vm_thread*, uint32_t, script_instance*, script_instance*, script_function*, const void*, bool) {
  ++hook_calls;
  return next_callback_id++;
}
uint32_t add_entity(vm_thread*, uint32_t, entity_handle, script_instance*, script_function*, const void*, bool) {
  ++hook_calls;
  return next_callback_id++;
}

constexpr uint32_t frames_run = 3;
// Each run and each jump or call spends a step; the ref table's searches grow
// with what the runs made, so a frame's steps stay few.
constexpr uint32_t steps_a_frame = 4000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  // The natives' tables name the places the recording bodies go to.
  script_native_name_table(script_core_natives());
  script_native_name_table(game_natives());
  register_script_library();
  for (uint32_t c = 0; script_native_name(c, 0) != nullptr; ++c)
    for (uint32_t f = 0; script_native_name(c, f) != nullptr; ++f)
      script_native_install(c, f, &script_native_make<recording_native>);
  vm_event_hooks hooks{};
  hooks.raise_global_event = &raise_global;
  hooks.raise_instance_event = &raise_instance;
  hooks.raise_entity_event = &raise_entity;
  hooks.remove_global_callbacks = &remove_global;
  hooks.remove_global_callback_by_id = &remove_global;
  hooks.remove_instance_callbacks = &remove_instance;
  hooks.remove_instance_callback_by_id = &remove_instance;
  hooks.add_global_callback = &add_global;
  hooks.add_instance_callback = &add_instance;
  hooks.add_entity_callback = &add_entity;
  vm_set_event_hooks(hooks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const bool unchecked = (in.byte() & 1) != 0;
  const std::vector<uint8_t> image(in.data, in.data + in.size);
  script_machine machine;
  machine.game_vars.num("gv_a", 1.0f);
  machine.game_vars.word("gv_b", 2);
  machine.game_vars.add("gv_vector", 12);
  machine.shared_vars.num("sv_a", 1.0f);
  machine.shared_vars.word("sv_b", 2);
  machine.load_master_vars();
  script_executable* exe = unchecked ? machine.add_unchecked("fuzz", image) : machine.add_image("fuzz", image);
  if (exe == nullptr || !machine.load("fuzz")) return 0;
  vm_set_steps_left(steps_a_frame);
  fuzz_start_every_function(exe);
  for (uint32_t i = 0; i < frames_run; ++i) {
    vm_set_steps_left(steps_a_frame);
    script_machine::frames(1);
  }
  return 0;
}
