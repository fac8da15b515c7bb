#include "world/effects/efx.h"

#include <string>

#include "common/call_log.h"

void efx_set_capacities(uint32_t capacity) {
  platform::call_log_record("engine", "efx_set_capacities", std::to_string(capacity));
}
void efx_init() { platform::call_log_record("engine", "efx_init"); }
void efx_shutdown() { platform::call_log_record("engine", "efx_shutdown"); }
