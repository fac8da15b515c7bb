/*
 * Gives the trigger table its start-up answers, which come from answering_nothing except that
 * dropping an entity's triggers just zeroes first_trigger.
 */
#include "entity/model/services/entity_trigger_services.h"

#include "entity/model/entity_base.h"

namespace {
constexpr entity_trigger_services defaults = [] {
  entity_trigger_services s = answering_nothing<entity_trigger_services>();
  s.drop_triggers = [](entity_base* e) { e->first_trigger = 0; };
  return s;
}();
}  // namespace

constinit service_table<entity_trigger_services> entity_triggers{defaults};
