#include "entity/interface_tables/interface_presence.h"

#include "entity/interface_tables/entity_interface_table.h"

static_assert(interface_type_card == 15);

bool entity_component_flag15(const entity_base* e) { return interface_table_has(e, interface_type_card); }
