#include "anim/register_anim.h"

#include "anim/als/als_definition_handler.h"

void register_anim() { install_als_definition_resource_handler(); }

void unregister_anim() {}
