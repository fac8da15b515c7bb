// What the script targets share: every executable they load is run the same
// way, a thread on each function of each object, within bounds so a big
// input's runs stay short.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_object.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

inline constexpr uint32_t fuzz_script_objects_run = 8;
inline constexpr uint32_t fuzz_script_functions_run = 8;

// Starts a thread on every function of every object (bounded), each on an
// instance of its object, with zeroed arguments but for the receiver.
inline void fuzz_start_every_function(script_executable* exe) {
  for (uint32_t i = 0; i < exe->objects.size() && i < fuzz_script_objects_run; ++i) {
    script_object* object = exe->objects[i];
    if (object == nullptr) continue;
    script_instance* instance = object->create_instance("fuzz", nullptr, nullptr, script_stack_mode_by_function);
    if (instance == nullptr) continue;
    for (uint32_t j = 0; j < object->functions.size() && j < fuzz_script_functions_run; ++j) {
      script_function* function = object->functions[j];
      if (function == nullptr || function->argument_bytes > script_stack_largest) continue;
      std::vector<uint8_t> block(function->argument_bytes, 0);
      if (block.size() >= 4) {
        const uint32_t receiver = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance));
        std::memcpy(block.data(), &receiver, 4);
      }
      vm_thread_create_with_args(instance, function, block.data(), static_cast<uint32_t>(block.size()));
    }
  }
}
