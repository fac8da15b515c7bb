#include "script/vm/script_library.h"

#include <algorithm>
#include <atomic>

#include "core/debug/debug.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr size_t function_list_room = 10;

// The library class list: a class's position is its class index. It lives
// from the first class made at session start to destroy_script_library.
std::vector<script_library_class*>* library_classes = nullptr;

// One report per session of natives the executables name but the library
// lacks; the thread faults at every call all the same.
std::atomic<bool> missing_native_reported{false};

class missing_native final : public script_library_function {
 public:
  missing_native() : script_library_function(unlisted{}) {}
  bool body(script_stack* stack) override {
    if (!missing_native_reported.exchange(true))
      debug_printf("script: native missing from the library: a script calls a native the program does not have\n");
    vm_fault(stack != nullptr ? stack->owner : nullptr, "call of a missing native");
    return true;
  }
};

}  // namespace

script_library_function::script_library_function(script_library_class* owner) {
  if (owner == nullptr) return;  // a function of no class, which compiled code cannot name
  if (owner->functions == nullptr) {
    debug_printf("script: a native function was made for a class without a function list; scripts cannot call it\n");
    return;
  }
  owner->functions->push_back(this);
}

script_library_function::script_library_function() {
  script_library_class* global =
      library_classes != nullptr && !library_classes->empty() ? (*library_classes)[0] : nullptr;
  if (global == nullptr || global->functions == nullptr) {
    debug_printf("script: a global native function was made before the global class; scripts cannot call it\n");
    return;
  }
  global->functions->push_back(this);
}

script_library_class::script_library_class(int32_t size, const char* class_name, int32_t list_flag)
    : argument_size(size), functions(nullptr), name(class_name != nullptr && class_name[0] != '\0' ? class_name
                                                                                                   : nullptr) {
  if (list_flag != 0) return;
  functions = new std::vector<script_library_function*>;
  functions->reserve(function_list_room);
  if (library_classes == nullptr) library_classes = new std::vector<script_library_class*>;
  library_classes->push_back(this);
}

script_library_class::~script_library_class() {
  if (functions != nullptr) {
    for (script_library_function* function : *functions) delete function;
    delete functions;
    functions = nullptr;
  }
  // destroy_script_library takes the list away before it deletes the
  // classes, so only a class deleted on its own is found here; leaving the
  // list keeps the teardown from deleting it a second time.
  if (library_classes != nullptr) {
    auto found = std::find(library_classes->begin(), library_classes->end(), this);
    if (found != library_classes->end()) *found = nullptr;
  }
}

uint32_t script_library_class::resolve_constant(const mString&) { return 0; }

script_library_class* script_library_class_by_index(uint32_t index) {
  if (library_classes == nullptr || index >= library_classes->size()) return nullptr;
  return (*library_classes)[index];
}

script_library_function* script_library_function_by_index(script_library_class* library_class, uint32_t index) {
  if (library_class == nullptr || library_class->functions == nullptr || index >= library_class->functions->size())
    return nullptr;
  return (*library_class->functions)[index];
}

uint32_t script_library_class_count() {
  return library_classes != nullptr ? static_cast<uint32_t>(library_classes->size()) : 0;
}

uint32_t script_library_function_count(const script_library_class* library_class) {
  if (library_class == nullptr || library_class->functions == nullptr) return 0;
  return static_cast<uint32_t>(library_class->functions->size());
}

void destroy_script_library() {
  destroy_script_ref_table();
  std::vector<script_library_class*>* classes = library_classes;
  library_classes = nullptr;
  if (classes != nullptr) {
    for (script_library_class* library_class : *classes) delete library_class;
    delete classes;
  }
  missing_native_reported = false;
}

script_library_function* script_missing_native() {
  static missing_native the_missing_native;
  return &the_missing_native;
}

char* vm_thread_make_string(vm_thread* thread, const char* text) {
  return concat_script_strings(thread != nullptr ? thread->instance : nullptr, text != nullptr ? text : "", "");
}
