#pragma once
// What the hero's interfaces put into a save and take back from one: the
// stats block of the rpg interface (type 18), which the payload carries
// with a length word; the hit points of the damage interface (type 0) and
// two words of the combo interface (type 19), which the game's saved hero
// state keeps; and the standing interface's settle after a load.
// An interface of another class under those type ids has no block (size
// 0) and no words.

#include <cstdint>

class generic_interface;

// Bytes of the stats block; 0 for a null interface. A block of another size
// is not applied.
uint32_t rpg_interface_save_size(generic_interface* rpg);
void rpg_interface_write_save(generic_interface* rpg, uint8_t* out);
void rpg_interface_read_save(generic_interface* rpg, const uint8_t* in, uint32_t size);

// The current and the greatest hit points; false when there are none to read.
bool damage_interface_hit_points(generic_interface* damage, float* hit_points, float* maximum);
void damage_interface_set_hit_points(generic_interface* damage, float hit_points);

// The two words of the combo interface that the hero's saved state keeps.
void combo_interface_saved_words(generic_interface* combo, uint32_t out[2]);
void combo_interface_restore_words(generic_interface* combo, const uint32_t words[2]);

// Marks the standing for re-evaluation and settles it at once (a step of
// 0.01 s with full weight).
void standing_interface_settle_now(generic_interface* standing);
