#pragma once
// Statics of the entity interfaces that the app sets up and releases.
//
// TODO(entity): the physical and damage interfaces' statics.

void physical_interface_statics_init();
void damage_statics_init(int mode);
// Releases the statics of every interface kind.
void entity_interface_statics_term();

// The table of the physical interfaces (16 KB) and its count, cleared when a
// world is constructed. TODO(entity): the table.
void physical_interface_table_clear();
