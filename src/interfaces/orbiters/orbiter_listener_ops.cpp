#include "interfaces/orbiters/orbiter_listener_ops.h"

// TODO(interfaces): the orbiter manager answers these.
int32_t orbiter_listener_add(entity_base*, bool, const Ise::ise_tentacle_orbiter_params&, uint32_t, uint32_t) {
  return -2;
}
void orbiter_listener_add_strands(entity_base*, bool, int32_t, const Ise::ise_tentacle_orbiter_params&, uint32_t,
                                  uint32_t) {}
void orbiter_listener_release(int32_t) {}
