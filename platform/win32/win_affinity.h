#pragma once
// Process affinity: which processors the process may run on.

#include "win32/win_types.h"

// The processors the process may run on (its affinity, e.g. as narrowed by
// the launcher) and the system's, one bit a processor (the first 32 only).
// Under a forced processor count (kernel_control::set_processor_count) both
// are its first that many. FALSE with ERROR_INVALID_PARAMETER for a handle
// other than GetCurrentProcess()'s or a null mask.
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* process_mask, DWORD_PTR* system_mask);
