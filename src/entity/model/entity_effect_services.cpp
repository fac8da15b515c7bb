/*
 * Defines the entity effect service table with do-nothing defaults, constant-initialized so it
 * exists before dynamic initializers run.
 */
#include "entity/model/entity_effect_services.h"

namespace {
void no_effects(entity*) {}
uint32_t no_ise_effect(entity_base*, const ise_effect_request&) { return 0; }
constexpr entity_effect_services defaults = {no_effects, no_ise_effect};
}  // namespace

constinit service_table<entity_effect_services> entity_effects{defaults};
