#include "interfaces/register_interfaces.h"

#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_contract.h"
#include "interfaces/runtime/interface_statics.h"
#include "interfaces/morph/viseme_stream.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing/standing_interface.h"

void register_interfaces() {
  install_viseme_stream_resource_handler();
  physical_interface_statics_init();
  ise_interface_services_install();
  damage_interface_services_install();
  interface_contract_install();
  damage_statics_init(0);
  physical_interface_install_services();
  standing_interface_install_services();
  sound_interface_install_actor_services();
  sound_interface_install_event_cues();
  sound_interface_install_sound_layer_services();
}

void unregister_interfaces() {
  entity_interface_statics_term();
  ise_interface_services_remove();
  damage_interface_services_remove();
  interface_contract_remove();
  sound_interface_remove_actor_services();
  sound_interface_remove_event_cues();
  sound_interface_remove_sound_layer_services();
  standing_interface_remove_services();
  physical_interface_remove_services();
}
