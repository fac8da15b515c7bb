#include "script/hooks/script_resource_handlers.h"

#include <iterator>

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "script/executable/script_executable_reader.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_var_container.h"

namespace {

// The loaded object must be the one the directory's fix-up stored for the
// entry: every lookup hands that one out.
template <class T>
bool placed_as_stored(resource_entry* entry, T* object) {
  if (object == nullptr) {
    resource_load_failed(entry, "refused by the script machine's checks");
    return false;
  }
  if (static_cast<void*>(object) != entry->get_object()) {
    resource_load_failed(entry, "its header's root offset names other bytes than its record");
    return false;
  }
  reinterpret_cast<mash_header*>(entry->data)->in_use = 1;
  object->resource_word = entry->name;
  return true;
}

// An entry of no bytes (its directory gives it none) would leave the
// script or variables it names missing without a word.
bool holds_bytes(resource_entry* entry) {
  if (entry->data != nullptr) return true;
  resource_load_failed(entry, "its entry holds no bytes");
  return false;
}

bool loaded(resource_entry* entry) {
  return entry->data != nullptr && entry->get_object() != nullptr &&
         reinterpret_cast<mash_header*>(entry->data)->in_use != 0;
}

class script_executable_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget*) override {
    if (!unloading) {
      if (holds_bytes(entry)) placed_as_stored(entry, script_executable_load_image(entry->data, entry->size));
      return 0;
    }
    if (!loaded(entry)) return 0;
    auto* exe = static_cast<script_executable*>(entry->get_object());
    // The manager may still hold it (an executable the session did not
    // release before its pack went): it is shut down and forgotten whole,
    // whatever its count, before its bytes are: at once, even inside a
    // frame step, where a plain unload would wait for the step's end.
    if (script_manager* m = g_script_manager) {
      recursive_lock_guard guard(&m->lock);
      for (auto it = m->entries.begin(); it != m->entries.end(); ++it) {
        if (it->second->executable != exe) continue;
        m->unload_executable_now(resource_key(it->first.first, script_executable_type), false, it->first.second);
        break;
      }
    }
    script_executable_teardown(exe);
    reinterpret_cast<mash_header*>(entry->data)->in_use = 0;
    return 0;
  }
};

class script_var_file_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget*) override {
    if (!unloading) {
      if (holds_bytes(entry)) placed_as_stored(entry, script_var_container_load_image(entry->data, entry->size));
      return 0;
    }
    if (!loaded(entry)) return 0;
    auto* container = static_cast<script_var_container*>(entry->get_object());
    // A master file whose bytes go is forgotten: nothing of the script
    // machine runs without it, and nothing reads it any more.
    if (script_manager* m = g_script_manager) {
      if (m->game_vars == container) m->game_vars = nullptr;
      if (m->shared_vars == container) m->shared_vars = nullptr;
    }
    reinterpret_cast<mash_header*>(entry->data)->in_use = 0;
    return 0;
  }
};

}  // namespace

void install_script_resource_handlers() {
  resource_handler_table_set(script_executable_type, &make_resource_handler<script_executable_resource_handler>);
  resource_handler_table_set(script_game_vars_type, &make_resource_handler<script_var_file_resource_handler>);
  resource_handler_table_set(script_shared_vars_type, &make_resource_handler<script_var_file_resource_handler>);
}
