#include "core/base/service_table_list.h"

#include <cstring>

#include "core/debug/debug.h"

namespace {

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

bool service_table_entry::refuse_second_installer(bool on) {
  return refusing_.exchange(on, std::memory_order_relaxed);
}

bool service_table_entry::second_installer_allowed() const {
  if (!refusing_second_installer()) return true;
  const std::string type = bare_type_name(name());
  debug_printf("service table %s (%s): a second installer refused, the table in force is left as it was\n",
               table() != nullptr ? table() : "not yet described", type.c_str());
  return false;
}

std::string service_table_type_name(const service_table_entry& table) { return bare_type_name(table.name()); }
