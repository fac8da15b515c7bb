#include "ai/slim/slim_machines.h"

#include <memory>
#include <vector>

#include "core/strings/string_hash.h"

namespace {

std::vector<std::unique_ptr<slim_machine>>& machines() {
  static std::vector<std::unique_ptr<slim_machine>> list;
  return list;
}
std::vector<uint32_t>& senses() {
  static std::vector<uint32_t> list;
  return list;
}

}  // namespace

slim_machine* slim_register_machine(const char* name) {
  machines().push_back(std::make_unique<slim_machine>(slim_machine{compute_string_hash(name), name}));
  return machines().back().get();
}

slim_machine* slim_find_machine_by_hash(uint32_t name_hash) {
  if (name_hash == 0) return nullptr;
  for (const auto& m : machines())
    if (m->name_hash == name_hash) return m.get();
  return nullptr;
}

slim_machine* slim_find_machine(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  return slim_find_machine_by_hash(compute_string_hash(name));
}

uint32_t slim_register_cached_sense(const char* name) {
  const uint32_t h = compute_string_hash(name);
  std::vector<uint32_t>& list = senses();
  for (uint32_t i = 0; i < list.size(); ++i)
    if (list[i] == h) return i;
  list.push_back(h);
  return static_cast<uint32_t>(list.size() - 1);
}

uint32_t slim_cached_sense_count() { return static_cast<uint32_t>(senses().size()); }

void slim_machines_reset() {
  machines().clear();
  senses().clear();
}

void ai_behavior_controller::set_machine(slim_machine* m) {
  if (m == machine) return;
  machine = m;
  reset(0);
}

void ai_behavior_controller::reset(uint32_t code) {
  ++resets;
  last_reset_code = code;
  exit_code = 0;
}

bool ai_behavior_controller::restart_machine_type(uint32_t type) {
  if (type >= 27) return false;
  ++restarts[type];
  return machine != nullptr;
}
