#pragma once
// For the interpreter's tests and benchmark: an assembled executable loaded,
// bound and linked in place, and script instances and threads made by hand,
// so byte code runs without the script manager. Objects get their
// executable, functions their owner and code address, and the operands of
// script functions (kinds 8, 17-19), objects (26, 31, 34, 35), texts (2) and
// natives (9, from the table the caller fills) become addresses. Tests of
// whole runs use the script machine fixture; this serves the ones that need
// a thread without a runner (natives of their own, code patched after the
// link, the benchmark's bare interpreter).

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "script/executable/script_executable_reader.h"
#include "script/executable/script_instruction.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/instances/variable_block.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

class vm_test_image {
 public:
  // Natives by (library class << 16 | function index).
  std::map<uint32_t, script_library_function*> natives;
  script_executable* exe = nullptr;

  vm_test_image() = default;
  vm_test_image(const vm_test_image&) = delete;
  vm_test_image& operator=(const vm_test_image&) = delete;
  ~vm_test_image() {
    for (script_instance* instance : instances_) {
      variable_block_release(&instance->variables);
      script_instance_pool.give_back(instance);
    }
    if (exe != nullptr) script_executable_teardown(exe);
  }

  bool load(const std::string& source, std::string* error) {
    std::vector<uint8_t> bytes = script_assemble_image(source, error);
    if (bytes.empty()) return false;
    storage_.assign((bytes.size() + 3) / 4, 0);
    std::memcpy(storage_.data(), bytes.data(), bytes.size());
    exe = script_executable_load_image(reinterpret_cast<uint8_t*>(storage_.data()),
                                       static_cast<uint32_t>(bytes.size()));
    if (exe == nullptr) {
      if (error != nullptr) *error = "the image was refused";
      return false;
    }
    link();
    bind();
    return true;
  }

  script_object* object(const char* name) const {
    const uint32_t hash = compute_string_hash(name);
    for (uint32_t i = 0; i < exe->objects.size(); ++i)
      if (exe->objects[i]->name_hash == hash) return exe->objects[i];
    return nullptr;
  }

  script_function* function(const char* object_name, const char* signature) const {
    script_object* o = object(object_name);
    const uint32_t hash = compute_string_hash(signature);
    for (uint32_t i = 0; o != nullptr && i < o->functions.size(); ++i)
      if (o->functions[i]->signature_hash == hash) return o->functions[i];
    return nullptr;
  }

  // An instance of the object with zeroed members, in an element of the
  // instance pool as every instance is (the machine follows no instance
  // reference outside it); with `global` it becomes the object's global
  // instance (kind-7 operands).
  script_instance* make_instance(const char* object_name, bool global = false) {
    script_object* o = object(object_name);
    auto* instance = static_cast<script_instance*>(script_instance_pool.take());
    instances_.push_back(instance);
    std::memset(static_cast<void*>(instance), 0, sizeof(script_instance));
    instance->object = o;
    variable_block_set_size(&instance->variables, o != nullptr ? o->instance_data_size : 0);
    if (global && o != nullptr) o->global_instance = instance;
    return instance;
  }

 private:
  void link() {
    uint16_t* code = exe->code;
    const uint32_t words = exe->code_words();
    uint32_t at = 0;
    script_instruction d;
    while (at < words && script_decode(code, words, at, &d)) {
      uint16_t* w = code + at + 1;
      uint32_t address = 0;
      bool linked = true;
      switch (d.header.kind) {
        case 8: case 17: case 18: case 19:
          address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(script_function_by_number(*exe, w[0], w[1])));
          break;
        case 26: case 31: case 34: case 35:
          address = w[0] < exe->objects.size()
                        ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exe->objects[w[0]]))
                        : 0;
          break;
        case 2: {
          const uint32_t index = w[0];  // the string index; the second word is 0
          address = index < exe->strings.size()
                        ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exe->strings[index]->c_str()))
                        : 0;
          break;
        }
        case 9: {
          auto found = natives.find(static_cast<uint32_t>(w[0]) << 16 | w[1]);
          address = found != natives.end() ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found->second)) : 0;
          break;
        }
        default:
          linked = false;
          break;
      }
      if (linked) {
        w[0] = static_cast<uint16_t>(address >> 16);
        w[1] = static_cast<uint16_t>(address);
      }
      at += d.length_words;
    }
  }

  void bind() {
    for (uint32_t i = 0; i < exe->objects.size(); ++i) {
      script_object* o = exe->objects[i];
      o->executable = exe;
      const int32_t parent = o->parent_index();
      o->parent = parent >= 0 ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exe->objects[parent])) : 0;
      for (uint32_t f = 0; f < o->functions.size(); ++f) {
        script_function* function = o->functions[f];
        function->owner = o;
        function->code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exe->code)) + function->code_offset();
      }
    }
  }

  std::vector<uint32_t> storage_;
  std::vector<script_instance*> instances_;
};

// A thread made by hand on an instance: an empty stack, pc at the function.
class vm_test_thread {
 public:
  vm_thread thread;

  vm_test_thread(script_instance* instance, script_function* function, int32_t capacity = 0) {
    std::memset(static_cast<void*>(&thread), 0, sizeof thread);
    script_stack_init(&thread.stack, &thread, capacity);
    thread.instance = instance;
    thread.function = function;
    thread.this_instance = instance;
    thread.pc = function != nullptr ? function->code_address() : nullptr;
  }
  vm_test_thread(const vm_test_thread&) = delete;
  vm_test_thread& operator=(const vm_test_thread&) = delete;
  ~vm_test_thread() {
    while (vm_thread_flow_stack_element* frame = thread.frames) {
      thread.frames = frame->next;
      vm_thread_flow_stack_element_pool.give_back(frame);
    }
    script_stack_release(&thread.stack);
  }

  std::vector<uint32_t> words() const {
    std::vector<uint32_t> out(script_stack_depth(&thread.stack) / 4);
    if (!out.empty()) std::memcpy(out.data(), thread.stack.base, out.size() * 4);
    return out;
  }
};
