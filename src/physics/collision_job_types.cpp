/*
 * Binds the prop and ragdoll pass names to the callbacks their jobs run.
 */
#include "physics/collision_job_types.h"

#include "physics/game/physics_substep_stage.h"

job_type prop_collisions_job_type{"prop_collisions_jqCallback", prop_collisions_jq_callback};
job_type ragdoll_collisions_job_type{"ragdoll_collisions_jqCallback", ragdoll_collisions_jq_callback};
