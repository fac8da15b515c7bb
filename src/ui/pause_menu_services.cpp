/*
 * Forwards to the profile service on each call, caching nothing.
 */
#include "ui/pause_menu_services.h"

#include "core/services/profile.h"

int32_t profile_operation() { return soap::profile::get()->get_primary_user(); }
