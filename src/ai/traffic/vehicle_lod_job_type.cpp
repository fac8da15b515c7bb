/*
 * Binds the job's name to the function that updates the traffic pool.
 */
#include "ai/traffic/vehicle_lod_job_type.h"

#include "ai/traffic/pool/traffic_pool.h"

job_type vehicle_lod_job_type{"vehicle_lod_jqCallback", traffic_pool_job};
