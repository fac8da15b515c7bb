// Umbrella header of the Windows stand-in: kernel (threads, synchronisation,
// atomics, memory, files, process) and user (window, messages, cursor).
#pragma once

#include "win32/win_types.h"
#include "win32/win_kernel.h"
#include "win32/win_user.h"
