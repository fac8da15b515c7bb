/*
 * Gathers three modules' answers in one freshly initialised local table and hands it over in a
 * single install, which therefore comes last.
 */
#include "world/interfaces_world_link.h"

#include "interfaces/base/interfaces_world.h"
#include "world/effects/ise_container.h"
#include "world/weapons/frame/vehicle_frame.h"
#include "world/weapons/grenades/guidance_system.h"

void interfaces_world_install() {
  interfaces_world_services s{};
  ise_container_answers(s);
  guidance_system_answers(s);
  vehicle_frame_answers(s);
  interfaces_world.install(s);
}

void interfaces_world_reset() { interfaces_world.reset(); }
