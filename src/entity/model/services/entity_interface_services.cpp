#include "entity/model/services/entity_interface_services.h"

namespace {
constexpr entity_interface_services defaults = answering_nothing<entity_interface_services>();
}  // namespace

constinit service_table<entity_interface_services> entity_interfaces{defaults};
