#include "core/base/service_table_list.h"

#include <cstring>
#include <iterator>

#include "core/debug/debug.h"

namespace {

// The tables still assembled from several files, each installing the
// members it answers over what the others put: a second install there is
// how the table is built, not a fault. Each line is the services struct and
// the table, with the files that install it; once its providers answer it
// from one place its line goes, until none is left.
constexpr const char* assembled_from_several[] = {
    "actor_interface_services",      // actor_interfaces: city/polytube, entity/{actor_answers,manip,variant}, interfaces/{damage,physical,sound}
    "mocomp_interface_services",     // mocomp_interfaces: anim/{als_game,mocomp_answers,scene_anim}, entity/variant, interfaces/{physical_physics,towing}
    "als_owner_services",            // als_owner: anim/{als_ai,als_game,scene_anim}, interfaces/physical_physics
    "entity_world_services",         // entity_world: app/game, world/{region_render_answers,region_table,stream_suspension}
    "als_ai_source_services",        // als_ai_source: ai/{combat_own_targets,ai_recovery_probes}, app/als_ai
    "carry_services",                // carry_world: app/ai_world, ui/{face_buttons,entity_tracker_links}
    "progression_message_services",  // progression_message_hooks: app/progression_condition, ui/register_ui
};

// "const char* service_table_detail::type_name() [with T = x_services]"
// becomes "x_services".
std::string bare_type_name(const char* pretty) {
  const char* at = std::strstr(pretty, "T = ");
  if (at == nullptr) return pretty;
  std::string name(at + 4);
  size_t end = name.find_first_of(";]");
  if (end != std::string::npos) name.resize(end);
  return name;
}

}  // namespace

void service_tables_reset_all() {
  for (service_table_entry* t = service_table_entry::first_listed(); t != nullptr; t = t->next_listed()) t->reset();
}

std::vector<std::string> service_tables_not_at_default() {
  std::vector<std::string> names;
  for (const service_table_entry* t = service_table_entry::first_listed(); t != nullptr; t = t->next_listed())
    if (!t->at_default()) names.push_back(bare_type_name(t->name()));
  return names;
}

bool service_table_entry::assembled_from_several_files(const char* type) {
  for (const char* listed : assembled_from_several)
    if (std::strcmp(listed, type) == 0) return true;
  return false;
}

bool service_table_entry::refuse_second_installer(bool on) {
  return refusing_.exchange(on, std::memory_order_relaxed);
}

bool service_table_entry::second_installer_allowed() const {
  if (!refusing_second_installer()) return true;
  const std::string type = bare_type_name(name());
  if (assembled_from_several_files(type.c_str())) return true;
  debug_printf("service table %s (%s): a second installer refused, the table in force is left as it was\n",
               table() != nullptr ? table() : "not yet described", type.c_str());
  return false;
}

std::vector<std::string> service_tables_assembled_from_several_files() {
  return {std::begin(assembled_from_several), std::end(assembled_from_several)};
}

std::string service_table_type_name(const service_table_entry& table) { return bare_type_name(table.name()); }
