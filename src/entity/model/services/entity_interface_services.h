#pragma once
// What the entity model asks of the entity interfaces, which sit in an area
// built on top of it: the interfaces install these at start-up. Without them
// an entity has no interface state to change.

#include "core/base/service_table.h"

class entity;
class entity_base;

struct entity_interface_services {
  // The entity is no longer driven by its animation: its standing interface
  // stops managing the animation-driven state (0x4000 of its state word) and
  // its physical interface stops running while animation-driven (0x800).
  void (*animation_driven_cleared)(entity* e);
  // The entity is about to be destroyed: its sound interface, when it has
  // one, stops all its sounds (and those of a conglomerate's members).
  void (*stop_sounds)(entity_base* e);
};
extern service_table<entity_interface_services> entity_interfaces;
