// Umbrella header of the Windows stand-in: kernel (threads, synchronisation,
// atomics, memory, files, process), user (window, messages, cursor) and the
// multimedia timers.
#pragma once

#include "win32/win_types.h"
#include "win32/win_kernel.h"
#include "win32/win_user.h"
#include "win32/winmm.h"
