#include "ai/traffic/vehicle_lod_job_type.h"

job_type vehicle_lod_job_type{"vehicle_lod_jqCallback", nullptr};
