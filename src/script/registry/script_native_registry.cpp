#include "script/registry/script_native_registry.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "script/registry/script_native_classes.h"
#include "script/registry/script_native_table.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

// One report per native and session; the calling thread is ended at every
// call all the same.
std::atomic<bool> not_built_reported[script_native_total];

// The slot of a function object of the registered library: its class and
// its position in the name table. Only the fault path of a placeholder asks,
// so a walk over the lists costs nothing that matters.
bool position_of_object(const script_library_function* function, uint32_t* position) {
  for (uint32_t class_index = 0; class_index < script_native_class_total; ++class_index) {
    script_library_class* owner = script_class_slot(class_index);
    uint32_t count = script_library_function_count(owner);
    for (uint32_t index = 0; index < count; ++index) {
      if (script_library_function_by_index(owner, index) == function) {
        *position = script_native_classes[class_index].first + index;
        return index < script_native_classes[class_index].count;
      }
    }
  }
  return false;
}

// The body of every native that is not built yet. One class serves them
// all and its objects hold no data (a native is its vtable and nothing
// else): a placeholder learns which native it stands for from its own slot.
class native_not_built final : public script_library_function {
 public:
  explicit native_not_built(script_library_class* owner) : script_library_function(owner) {}

  bool body(script_stack* stack) override {
    vm_thread* caller = stack != nullptr ? stack->owner : nullptr;
    uint32_t position = 0;
    if (!position_of_object(this, &position)) {
      // A placeholder outside the registered lists names no native.
      vm_fault(caller, "a native that is not built yet");
      return true;
    }
    const char* name = script_native_names[position];
    if (!not_built_reported[position].exchange(true)) debug_printf("script: native '%s' is not built yet\n", name);
    vm_fault(caller, "native '%s' is not built yet", name);
    return true;  // finished: the fault ends the thread before it goes further
  }
};

script_library_function* make_not_built(script_library_class* owner) { return new native_not_built(owner); }

// The areas' tables whose rows all stood at their places, each once.
std::vector<std::span<const script_core_native>>& handed_tables() {
  static std::vector<std::span<const script_core_native>> tables;
  return tables;
}

// The bodies installed by higher areas; null keeps the placeholder.
script_native_factory installed[script_native_total] = {};

script_native_factory factory_at(uint32_t position) {
  return installed[position] != nullptr ? installed[position] : make_not_built;
}

bool position_of(uint32_t class_index, uint32_t function_index, uint32_t* position) {
  if (class_index >= script_native_class_total) return false;
  const script_native_class_entry& entry = script_native_classes[class_index];
  if (function_index >= entry.count) return false;
  *position = entry.first + function_index;
  return true;
}

// The library registered now holds every class of the table in its slot
// with all its functions.
bool registered_class_complete(uint32_t class_index) {
  script_library_class* owner = script_class_slot(class_index);
  return owner != nullptr && script_library_function_count(owner) == script_native_classes[class_index].count;
}

// A member body made through the global form of the constructor joins
// class 0 instead of its own class: it is taken back out, so that the
// object is filed once and class 0's indices stay as they are.
void take_back_from_global(script_library_function* made, uint32_t global_count, const char* name) {
  script_library_class* global = script_class_slot(script_class_global);
  if (global == nullptr || made == nullptr || script_library_function_count(global) != global_count + 1 ||
      global->functions->back() != made)
    return;
  global->functions->pop_back();
  debug_printf("script: the body of native '%s' joined the global class instead of its own\n", name);
}

}  // namespace

void register_script_library() {
  if (script_library_class_count() != 0) {
    debug_printf("script: the native library cannot be registered: the class list already holds %u classes\n",
                 script_library_class_count());
    return;
  }
  for (std::atomic<bool>& reported : not_built_reported) reported = false;
  script_native_classes_create();
  for (uint32_t class_index = 0; class_index < script_native_class_total; ++class_index) {
    script_library_class* owner = script_class_slot(class_index);
    const script_native_class_entry& entry = script_native_classes[class_index];
    for (uint32_t index = 0; index < entry.count; ++index) {
      const char* name = script_native_names[entry.first + index];
      uint32_t global_count = script_library_function_count(script_class_slot(script_class_global));
      script_library_function* made = factory_at(entry.first + index)(owner);
      if (class_index != script_class_global) take_back_from_global(made, global_count, name);
      // Every later index depends on this one: a body that is not made, or
      // that did not join the list, is reported and its slot still filled.
      if (made == nullptr) {
        debug_printf("script: no body was made for native '%s'; it stands as not built\n", name);
        made = make_not_built(owner);
      } else if (script_library_function_count(owner) == index) {
        debug_printf("script: the body of native '%s' did not join its class's list; it is filed there\n", name);
        owner->functions->push_back(made);
      }
      if (script_library_function_by_index(owner, index) != made)
        debug_printf("script: native '%s' is not at its place in its class's list; later natives are misplaced\n", name);
    }
  }
}

script_native_factory script_native_installed(const char* name) {
  uint32_t class_index = 0, function_index = 0, position = 0;
  if (!script_native_find(name, &class_index, &function_index) || !position_of(class_index, function_index, &position))
    return nullptr;
  return installed[position];
}

bool script_native_install(uint32_t class_index, uint32_t function_index, script_native_factory factory) {
  uint32_t position = 0;
  if (!position_of(class_index, function_index, &position)) return false;
  installed[position] = factory;
  if (!registered_class_complete(class_index)) return true;
  uint32_t global_count = script_library_function_count(script_class_slot(script_class_global));
  script_library_function* replacement = factory_at(position)(nullptr);
  take_back_from_global(replacement, global_count, script_native_names[position]);
  if (replacement == nullptr) {
    debug_printf("script: no body was made for native '%s'; the old one stays\n", script_native_names[position]);
    return true;
  }
  script_library_class* owner = script_class_slot(class_index);
  script_library_function*& slot = (*owner->functions)[function_index];
  delete slot;
  slot = replacement;
  return true;
}

bool script_native_install(const char* name, script_native_factory factory) {
  uint32_t class_index = 0, function_index = 0;
  return script_native_find(name, &class_index, &function_index) &&
         script_native_install(class_index, function_index, factory);
}

const char* script_native_name(uint32_t class_index, uint32_t function_index) {
  uint32_t position = 0;
  return position_of(class_index, function_index, &position) ? script_native_names[position] : nullptr;
}

bool script_native_find(const char* name, uint32_t* class_index, uint32_t* function_index) {
  if (name == nullptr) return false;
  uint32_t low = 0, high = script_native_total;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    int order = std::strcmp(script_native_names[script_native_names_sorted[middle]], name);
    if (order == 0) {
      uint32_t position = script_native_names_sorted[middle];
      for (uint32_t c = 0; c < script_native_class_total; ++c) {
        const script_native_class_entry& entry = script_native_classes[c];
        if (position >= entry.first && position < entry.first + entry.count) {
          *class_index = c;
          *function_index = position - entry.first;
          return true;
        }
      }
      return false;
    }
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return false;
}

bool script_native_install_table(std::span<const script_core_native> table) {
  bool all_in = true;
  for (const script_core_native& row : table) {
    const char* at_place = script_native_name(row.class_index, row.function_index);
    if (at_place == nullptr || row.name == nullptr || std::strcmp(at_place, row.name) != 0) {
      debug_printf("script: native '%s' is listed at %u:%u, where the library has %s; its body stays unused\n",
                   row.name != nullptr ? row.name : "(no name)", row.class_index, row.function_index,
                   at_place != nullptr ? at_place : "no native");
      all_in = false;
      continue;
    }
    script_native_install(row.class_index, row.function_index, row.make);
  }
  if (!all_in) return false;
  std::vector<std::span<const script_core_native>>& tables = handed_tables();
  for (std::span<const script_core_native> kept : tables)
    if (kept.data() == table.data() && kept.size() == table.size()) return true;
  tables.push_back(table);
  return true;
}

std::span<const std::span<const script_core_native>> script_native_tables() { return handed_tables(); }
