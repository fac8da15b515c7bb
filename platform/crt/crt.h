// The C run-time specifics the engine relies on, with the behaviour of the
// original compiler's run time rather than glibc's.
//
// rand / srand: include this header and call plain rand() and srand(). This
// library defines the C functions `rand` and `srand` itself, and the
// executable's definitions take the place of glibc's at link time, so every
// caller in the process (std::rand too) gets the generator below:
//   state = state * 214013 + 2531011, result = bits 16-30 (0..32767),
//   state per thread, seed 1 at thread start.
// RAND_MAX is redefined to 32767 here; include this header (not only
// <cstdlib>) wherever RAND_MAX is read.
//
// clock(): likewise replaced process-wide: milliseconds of game-clock time
// (common/game_clock.h), not processor time. CLOCKS_PER_SEC is redefined to
// 1000 here; include this header wherever it is read.
//
// _controlfp reads and loads the real x87 control word; SSE arithmetic and
// its control register are left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#undef RAND_MAX
#define RAND_MAX 0x7fff

// The calling thread's rand state (what srand would set to continue the
// same sequence), so that work which may run on any thread can carry a
// generator of its own between runs.
uint32_t crt_rand_state();
#undef CLOCKS_PER_SEC
#define CLOCKS_PER_SEC ((clock_t)1000)

// ---- x87 control word (_controlfp's abstract bits) ----
#define _MCW_EM 0x0008001Fu
#define _EM_INEXACT 0x00000001u
#define _EM_UNDERFLOW 0x00000002u
#define _EM_OVERFLOW 0x00000004u
#define _EM_ZERODIVIDE 0x00000008u
#define _EM_INVALID 0x00000010u
#define _EM_DENORMAL 0x00080000u
#define _MCW_RC 0x00000300u
#define _RC_NEAR 0x00000000u
#define _RC_DOWN 0x00000100u
#define _RC_UP 0x00000200u
#define _RC_CHOP 0x00000300u
#define _MCW_PC 0x00030000u
#define _PC_64 0x00000000u
#define _PC_53 0x00010000u
#define _PC_24 0x00020000u
#define _MCW_IC 0x00040000u
#define _IC_PROJECTIVE 0x00000000u
#define _IC_AFFINE 0x00040000u

// Sets the bits of `mask` to those of `new_value` and returns the resulting
// word in the abstract form (mask 0 only reads).
unsigned int _controlfp(unsigned int new_value, unsigned int mask);

// The raw x87 word (precision bits 8-9, exception masks 0-5, rounding 10-11),
// for the engine's own guard.
uint16_t x87_get_control_word();
void x87_set_control_word(uint16_t word);

// ---- time ----
typedef int32_t crt_time32_t;
// Seconds since 1970 from the game clock (fixed and reproducible when driven).
crt_time32_t _time32(crt_time32_t* destination);

// ---- threads ----
// Starts a thread running `start(argument)`; its handle closes itself when
// the thread ends. Sleep on such a thread waits on the game clock, so a
// driven test moves its timed waits on by advancing the clock.
// Returns the handle, or (uintptr_t)-1 on failure.
uintptr_t _beginthread(void (*start)(void*), unsigned stack_size, void* argument);

// ---- environment ----
// "NAME=value" sets, "NAME=" removes; 0 on success, -1 on a malformed entry.
int _putenv(const char* entry);

// ---- aligned blocks ----
// `alignment` must be a power of two; null on failure.
void* _aligned_malloc(size_t size, size_t alignment);
void _aligned_free(void* block);
