// What an effect's listener asks of the tentacle orbiters: a spawner effect
// hands its parameter block and two attach names; the listener's owner says
// what the names mean (a plain entity orbits itself, a conglomerate
// resolves them as members). Creation answers a record index, -1 (running,
// nothing to keep) or -2 (failed).
#pragma once

#include <cstdint>

class entity_base;

namespace Ise {
struct ise_tentacle_orbiter_params;
}

// A new orbiter about `owner` (or the block's own target entity).
int32_t orbiter_listener_add(entity_base* owner, bool conglomerate, const Ise::ise_tentacle_orbiter_params& params,
                             uint32_t attach_a, uint32_t attach_b);
// More strands on the record that a previous add answered.
void orbiter_listener_add_strands(entity_base* owner, bool conglomerate, int32_t handle,
                                  const Ise::ise_tentacle_orbiter_params& params, uint32_t attach_a,
                                  uint32_t attach_b);
// The spawner stopped: the record's strands run out.
void orbiter_listener_release(int32_t handle);
