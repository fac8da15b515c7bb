// Multimedia timers of the Windows-shaped interface, on the game clock
// (common/game_clock.h). Callbacks run on a timer thread of the stand-in,
// never on the caller's, as Windows runs them. In real mode they fire as real
// time passes; with a driven clock they fire, in due order, as the clock is
// advanced, and the advance returns only once the callbacks due by then have
// run, so a driven run of N frames sees the same ticks every time.
#pragma once

#include "win32/win_types.h"

typedef UINT MMRESULT;

#define TIMERR_NOERROR 0u
#define MMSYSERR_INVALPARAM 11u

// timeSetEvent flags. Only function callbacks are kept; a timer is killed
// synchronously whether or not TIME_KILL_SYNCHRONOUS is given.
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u
#define TIME_KILL_SYNCHRONOUS 0x0100u

typedef void(CALLBACK* LPTIMECALLBACK)(UINT timer_id, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                        DWORD_PTR reserved2);

// Starts a timer that first fires `delay` ms of game time from now and, when
// periodic, every `delay` ms after (a late timer thread catches up on every
// period it missed). `resolution` is accepted and not used. Answers the
// timer's id, or 0 for a delay of 0, a null callback or event callbacks.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);

// Stops a timer. Once it returns the timer never fires again: a callback of
// that timer running on the timer thread is waited for (unless the callback
// itself is the caller). MMSYSERR_INVALPARAM for an unknown id (a one-shot
// timer that has fired is gone).
MMRESULT timeKillEvent(UINT timer_id);
