#include "script/register_script.h"

#include "script/hooks/script_resource_handlers.h"

void register_script() { install_script_resource_handlers(); }

void unregister_script() {}
