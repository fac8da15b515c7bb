#include "resources/text/global_text_table.h"

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"

namespace {

void no_request(const char*, uint32_t) {}
void no_wait() {}
void* no_resource(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }

constexpr global_text_services defaults = {no_request, no_wait, no_resource};
global_text_services in_force = defaults;

localized_string_table* held = nullptr;

}  // namespace

global_text_services& global_text_services_in_force() { return in_force; }

void global_text_services_install(const global_text_services* services) {
  in_force = services != nullptr ? *services : defaults;
  if (in_force.request_pack == nullptr) in_force.request_pack = no_request;
  if (in_force.wait_until_settled == nullptr) in_force.wait_until_settled = no_wait;
  if (in_force.get_resource == nullptr) in_force.get_resource = no_resource;
}

localized_string_table* global_text_table_load() {
  int32_t language = language_index_select();
  in_force.request_pack(global_text_pack_name(language), global_text_partition);
  in_force.wait_until_settled();
  const char* name = global_text_resource_name(language);
  auto* table = static_cast<localized_string_table*>(
      in_force.get_resource(global_text_partition, 0, compute_string_hash(name), global_text_resource_type));
  if (table == nullptr) debug_printf("global_text_table_load: no text table \"%s\"\n", name);
  held = table;
  return table;
}

localized_string_table* global_text_table() { return held; }
void global_text_table_set(localized_string_table* table) { held = table; }
