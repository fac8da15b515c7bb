#include "physics/collision_job_types.h"

job_type prop_collisions_job_type{"prop_collisions_jqCallback", nullptr};
job_type ragdoll_collisions_job_type{"ragdoll_collisions_jqCallback", nullptr};
