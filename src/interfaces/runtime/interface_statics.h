#pragma once
// Statics of the entity interfaces that the app sets up and releases.
//
// TODO(entity): the physical and damage interfaces' statics.

class entity_pool;

// The state records of the physical interface's biped driver: 8 bytes each,
// 1,024 to a block, the first block made by the first take.
extern entity_pool physical_interface_driver_biped_state_pool;

void physical_interface_statics_init();
void damage_statics_init(int mode);
// Releases the statics of every interface kind.
void entity_interface_statics_term();

// The table of the physical interfaces (16 KB) and its count, cleared when a
// world is constructed. TODO(entity): the table.
void physical_interface_table_clear();

// Releases the entries of the interfaces' deferred-release list whose render
// resources the renderer reports free; once per rendered frame.
// TODO(interfaces): the list.
void interfaces_deferred_release_step();
