#include "render/entity_draw/entity_draw_services.h"

constinit service_table<entity_draw_services> entity_draw{answering_nothing<entity_draw_services>()};
