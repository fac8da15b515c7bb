#include "world/objects/trigger_enter_job_type.h"

#include "core/base/stub_log.h"

job_type trigger_enter_job_type{"trigger_enter_jqCallback", nullptr};

void trigger_frame_advance() { stub_call("trigger_frame_advance"); }
