// The default of the list searches: without the hero area nothing is found.

#include "interfaces/target_list_search_args.h"

#include "core/base/stub_log.h"

namespace {

constexpr target_list_search_services defaults = [] {
  target_list_search_services s = answering_nothing<target_list_search_services>();
  s.find_best_entity_in_list = [](entity_base*, const interface_list_view&,
                                  const target_list_search_args&) -> generic_interface* {
    stub_call("find_best_entity_in_list");
    return nullptr;
  };
  return s;
}();

}  // namespace

constinit service_table<target_list_search_services> target_list_searches{defaults};
