/*
 * Answers the card test by handing id 15, pinned at compile time, to interface_table_has.
 */
#include "entity/interface_tables/interface_presence.h"

#include "entity/interface_tables/entity_interface_table.h"

static_assert(interface_type_card == 15);

bool entity_has_card_interface(const entity_base* e) { return interface_table_has(e, interface_type_card); }
