#include "core/base/process_flags.h"

bool pack_mode = false;
uint8_t processor_count = 1;
bool jobs_enabled = false;
