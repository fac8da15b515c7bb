#pragma once
// Statics of the entity interfaces that the app sets up and releases.
//
// TODO(entity): which statics the physical and damage interfaces keep is not known.

class entity_pool;

// The state records of the physical interface's biped driver: 8 bytes each,
// 1,024 to a block, the first block made by the first take.
extern entity_pool physical_interface_driver_biped_state_pool;

void physical_interface_statics_init();
void damage_statics_init(int mode);
// Releases the statics of every interface kind.
void entity_interface_statics_term();

// The table of the physical interfaces (16 KB) and its count, cleared when a
// world is constructed. TODO(entity): its entries' layout is not known.
void physical_interface_table_clear();

// The rendered frame's step for the interfaces' deferred releases. The one
// list of them is the variant interface's merged meshes, which
// variant_release_deferred frees once the renderer reports them unused; the
// frame runs it right after this step, which keeps nothing of its own.
void interfaces_deferred_release_step();
