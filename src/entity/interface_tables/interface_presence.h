#pragma once
// Presence tests that the tube code asks of an entity by the bit of the
// interface table's mask rather than by the interface's name.

class entity_base;

// Bit 15 of the entity's interface-table presence mask (the card
// interface); false without an interface table.
bool entity_has_card_interface(const entity_base* e);
