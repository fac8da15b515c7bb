#include "script/registry/script_native_registry.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/debug/debug.h"
#include "script/registry/script_native_classes.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

// One place of a class as the areas' tables named it.
struct native_place {
  const char* name = nullptr;                 // null: no table names this place
  script_native_factory installed = nullptr;  // null keeps the placeholder
};

// Every class's places by function index, as the handed rows named them.
std::vector<native_place>& places_of(uint32_t class_index) {
  static std::vector<native_place> places[script_native_class_total];
  return places[class_index];
}

// The place of each name, class index in the high half.
std::unordered_map<std::string_view, uint32_t>& places_by_name() {
  static std::unordered_map<std::string_view, uint32_t> by_name;
  return by_name;
}

native_place* place_at(uint32_t class_index, uint32_t function_index) {
  if (class_index >= script_native_class_total) return nullptr;
  std::vector<native_place>& places = places_of(class_index);
  if (function_index >= places.size() || places[function_index].name == nullptr) return nullptr;
  return &places[function_index];
}

// What the registration made, for the placeholders: each class's number of
// functions, its first in a count over all classes, and one report flag per
// function of the session.
uint32_t registered_count[script_native_class_total] = {};
uint32_t registered_first[script_native_class_total] = {};
std::unique_ptr<std::atomic<bool>[]> reported;
uint32_t reported_total = 0;

// The slot of a function object of the registered library. Only the fault
// path of a placeholder asks, so a walk over the lists costs nothing that
// matters.
bool slot_of_object(const script_library_function* function, uint32_t* class_index, uint32_t* function_index) {
  for (uint32_t c = 0; c < script_native_class_total; ++c) {
    script_library_class* owner = script_class_slot(c);
    uint32_t count = script_library_function_count(owner);
    for (uint32_t index = 0; index < count; ++index) {
      if (script_library_function_by_index(owner, index) == function) {
        *class_index = c;
        *function_index = index;
        return index < registered_count[c];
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
    uint32_t class_index = 0, function_index = 0;
    if (!slot_of_object(this, &class_index, &function_index)) {
      // A placeholder outside the registered lists names no native.
      vm_fault(caller, "a native that is not built yet");
      return true;
    }
    const uint32_t flag = registered_first[class_index] + function_index;
    const bool first_call = flag < reported_total && !reported[flag].exchange(true);
    const native_place* place = place_at(class_index, function_index);
    if (place == nullptr) {
      if (first_call) debug_printf("script: no native stands at %u:%u\n", class_index, function_index);
      vm_fault(caller, "no native stands at %u:%u", class_index, function_index);
      return true;
    }
    if (first_call) debug_printf("script: native '%s' is not built yet\n", place->name);
    vm_fault(caller, "native '%s' is not built yet", place->name);
    return true;  // finished: the fault ends the thread before it goes further
  }
};

script_library_function* make_not_built(script_library_class* owner) { return new native_not_built(owner); }

// The areas' tables whose rows all stood at their places, each once.
std::vector<std::span<const script_core_native>>& handed_tables() {
  static std::vector<std::span<const script_core_native>> tables;
  return tables;
}

script_native_factory factory_of(const native_place* place) {
  return place != nullptr && place->installed != nullptr ? place->installed : make_not_built;
}

// The library registered now holds the class in its slot with all the
// functions it was registered with, the index among them.
bool registered_slot(uint32_t class_index, uint32_t function_index) {
  script_library_class* owner = script_class_slot(class_index);
  return owner != nullptr && function_index < registered_count[class_index] &&
         script_library_function_count(owner) == registered_count[class_index];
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

// A row names its place: true when it stands there (named now or before by
// the same name); false, reported, when it has no class or no name, its
// place holds another name, or its name another place.
bool name_place(const script_core_native& row) {
  const char* name = row.name;
  if (name == nullptr || name[0] == '\0') {
    debug_printf("script: a row at %u:%u names no native; its body stays unused\n", row.class_index,
                 row.function_index);
    return false;
  }
  if (row.class_index >= script_native_class_total) {
    debug_printf("script: native '%s' is listed at %u:%u, where the library has no class; its body stays unused\n",
                 name, row.class_index, row.function_index);
    return false;
  }
  std::vector<native_place>& places = places_of(row.class_index);
  const char* held = row.function_index < places.size() ? places[row.function_index].name : nullptr;
  if (held != nullptr && std::strcmp(held, name) != 0) {
    debug_printf("script: native '%s' is listed at %u:%u, where the library has %s; its body stays unused\n", name,
                 row.class_index, row.function_index, held);
    return false;
  }
  const uint32_t at = uint32_t{row.class_index} << 16 | row.function_index;
  auto [known, added] = places_by_name().try_emplace(std::string_view(name), at);
  if (!added && known->second != at) {
    debug_printf("script: native '%s' is listed at %u:%u and at %u:%u; its body stays unused at %u:%u\n", name,
                 known->second >> 16, known->second & 0xFFFFu, row.class_index, row.function_index, row.class_index,
                 row.function_index);
    return false;
  }
  if (held == nullptr) {
    if (row.function_index >= places.size()) places.resize(row.function_index + 1u);
    places[row.function_index].name = name;
  }
  return true;
}

}  // namespace

void register_script_library() {
  if (script_library_class_count() != 0) {
    debug_printf("script: the native library cannot be registered: the class list already holds %u classes\n",
                 script_library_class_count());
    return;
  }
  uint32_t total = 0;
  for (uint32_t class_index = 0; class_index < script_native_class_total; ++class_index) {
    registered_first[class_index] = total;
    registered_count[class_index] = static_cast<uint32_t>(places_of(class_index).size());
    total += registered_count[class_index];
  }
  reported = std::make_unique<std::atomic<bool>[]>(total);
  reported_total = total;
  script_native_classes_create();
  for (uint32_t class_index = 0; class_index < script_native_class_total; ++class_index) {
    script_library_class* owner = script_class_slot(class_index);
    for (uint32_t index = 0; index < registered_count[class_index]; ++index) {
      const native_place* place = place_at(class_index, index);
      const char* name = place != nullptr ? place->name : "(none)";
      uint32_t global_count = script_library_function_count(script_class_slot(script_class_global));
      script_library_function* made = factory_of(place)(owner);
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
  uint32_t class_index = 0, function_index = 0;
  if (!script_native_find(name, &class_index, &function_index)) return nullptr;
  return place_at(class_index, function_index)->installed;
}

bool script_native_install(uint32_t class_index, uint32_t function_index, script_native_factory factory) {
  native_place* place = place_at(class_index, function_index);
  if (place == nullptr) return false;
  place->installed = factory;
  if (!registered_slot(class_index, function_index)) return true;
  uint32_t global_count = script_library_function_count(script_class_slot(script_class_global));
  script_library_function* replacement = factory_of(place)(nullptr);
  take_back_from_global(replacement, global_count, place->name);
  if (replacement == nullptr) {
    debug_printf("script: no body was made for native '%s'; the old one stays\n", place->name);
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

uint32_t script_native_count(uint32_t class_index) {
  return class_index < script_native_class_total ? static_cast<uint32_t>(places_of(class_index).size()) : 0;
}

const char* script_native_name(uint32_t class_index, uint32_t function_index) {
  const native_place* place = place_at(class_index, function_index);
  return place != nullptr ? place->name : nullptr;
}

bool script_native_find(const char* name, uint32_t* class_index, uint32_t* function_index) {
  if (name == nullptr) return false;
  const std::unordered_map<std::string_view, uint32_t>& by_name = places_by_name();
  auto found = by_name.find(std::string_view(name));
  if (found == by_name.end()) return false;
  *class_index = found->second >> 16;
  *function_index = found->second & 0xFFFFu;
  return true;
}

bool script_native_name_table(std::span<const script_core_native> table) {
  bool all_in = true;
  for (const script_core_native& row : table) all_in = name_place(row) && all_in;
  return all_in;
}

bool script_native_install_table(std::span<const script_core_native> table) {
  bool all_in = true;
  for (const script_core_native& row : table) {
    if (!name_place(row)) {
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
