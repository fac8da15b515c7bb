/*
 * Defines the shared search table with a default that records the call and answers null, so
 * callers must expect a search without a winner.
 */
#include "interfaces/base/target_list_search_args.h"

#include "core/base/stub_log.h"

namespace {

// Without the hero's search nothing is found.
generic_interface* find_nothing(entity_base*, const interface_list_view&, const target_list_search_args&) {
  stub_call("find_best_entity_in_list");
  return nullptr;
}

constexpr target_list_search_services defaults{&find_nothing};

}  // namespace

constinit service_table<target_list_search_services> target_list_searches{defaults};
