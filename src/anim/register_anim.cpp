#include "anim/register_anim.h"

#include "anim/als/definition/als_definition_handler.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"

void register_anim() {
  install_als_definition_resource_handler();
  install_animation_controller_services();
  als::install_als_services();
}

void unregister_anim() {
  als::remove_als_services();
  remove_animation_controller_services();
}
