#include "interfaces/base/interfaces_ai.h"

constinit service_table<interfaces_ai_services> interfaces_ai{answering_nothing<interfaces_ai_services>()};
