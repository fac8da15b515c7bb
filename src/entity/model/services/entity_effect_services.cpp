/*
 * Starts entity_effects on a constant table whose services all answer nothing.
 */
#include "entity/model/services/entity_effect_services.h"

namespace {
constexpr entity_effect_services defaults = answering_nothing<entity_effect_services>();
}  // namespace

constinit service_table<entity_effect_services> entity_effects{defaults};
