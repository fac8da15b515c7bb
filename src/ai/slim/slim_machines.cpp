/*
 * Creates empty machines by name and hands out stable indices for cached senses, keeping both in
 * function-local static lists. A new machine is owned by the list here while the slim registry
 * receives its raw address, and lookups go through that registry. Reset therefore has to clear the
 * registry before the owning list.
 */
#include "ai/slim/slim_machines.h"

#include <memory>
#include <vector>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "core/strings/string_hash.h"

namespace {

// The empty machines made by name, with their one-entry member lists.
struct named_machine {
  slim_machine machine;
  slim::slim_base* members[1] = {nullptr};
};
std::vector<std::unique_ptr<named_machine>>& machines() {
  static std::vector<std::unique_ptr<named_machine>> list;
  return list;
}
// A cached sense is known by its object, or (made by name) by its name.
struct sense_key {
  const void* object;
  uint32_t name_hash;
};
std::vector<sense_key>& senses() {
  static std::vector<sense_key> list;
  return list;
}

}  // namespace

slim_machine* slim_register_machine(const char* name) {
  auto entry = std::make_unique<named_machine>();
  entry->machine.name = name;
  entry->machine.name_hash = string_hash(name);
  // The array lives in the same heap record as the machine, and a growing list moves only the
  // unique_ptr, so this pointer and the registered address stay valid.
  entry->machine.members = entry->members;
  slim::register_machine(&entry->machine);
  machines().push_back(std::move(entry));
  return &machines().back()->machine;
}

slim_machine* slim_find_machine_by_hash(uint32_t name_hash) { return slim::find_machine_by_hash(name_hash); }

slim_machine* slim_find_machine(const char* name) { return slim::find_machine_by_name(name); }

uint32_t slim_register_cached_sense(const char* name) {
  const uint32_t h = compute_string_hash(name);
  std::vector<sense_key>& list = senses();
  // Object entries carry name hash 0, so the null-object test keeps a name from matching one of
  // them.
  for (uint32_t i = 0; i < list.size(); ++i)
    if (list[i].object == nullptr && list[i].name_hash == h) return i;
  list.push_back(sense_key{nullptr, h});
  return static_cast<uint32_t>(list.size() - 1);
}

uint32_t slim_register_cached_sense_object(const void* sense) {
  std::vector<sense_key>& list = senses();
  for (uint32_t i = 0; i < list.size(); ++i)
    if (list[i].object == sense) return i;
  list.push_back(sense_key{sense, 0});
  return static_cast<uint32_t>(list.size() - 1);
}

uint32_t slim_cached_sense_count() { return static_cast<uint32_t>(senses().size()); }

void slim_machines_reset() {
  // Must run before the clear below, which frees machines the registry still points to.
  slim::forget_loaded_machines();
  machines().clear();
  senses().clear();
}
