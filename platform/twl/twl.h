// The porting library `TWL` (Tolvo::Win): start-up check, title, language,
// localised texts, configuration numbers, the user's data folder, the
// default window procedure, DirectInput key names, launching the launcher
// and ending the process.
//
// Storage: one UTF-8 text file (sections [app], [config], [strings]) named by
// the environment variable RUVADE_TWL_CONFIG, else "twl.ini" beside the
// executable when present, else the user's config folder
// ($XDG_CONFIG_HOME/ruvade/twl.ini). Missing file or keys give the defaults.
// Under tests (RUVADE_TEST set, no RUVADE_TWL_CONFIG) nothing is read or
// written outside memory. See twl/twl_control.h.
//
// Configuration numbers are floats: the settings are small integers and
// mouse sensitivities, and callers truncate where they want an integer.
#pragma once

#include "win32/win_types.h"

struct IDirectInputDevice8A;

namespace Tolvo::Win {

// Init's answer when the program may run.
constexpr int init_success = 13;

int Init();
// Tells the user why start-up stopped (stderr) and records the code.
void ShowErrorMessage(int error);

// The game's title ("Ruvade" by default), cut to fit and always terminated.
void GetTitle(char* buffer, int capacity);
void GetTitle(char16_t* buffer, int capacity);
// Two-letter code: "en", "fr", "de", "es" or "it"; anything else reads "en".
void GetLanguage(char* buffer, int capacity);
// The localised text of `name`. False (and the name itself as text) when
// there is none.
bool GetLocalString(const char* name, char16_t* buffer, int capacity);

// Names compare without case; narrow and wide names share one table.
float GetConfigNumber(const char* name, float default_value);
float GetConfigNumber(const char16_t* name, float default_value);
// Written through to the file at once (temporary file + rename).
void SetConfigNumber(const char* name, float value);
void SetConfigNumber(const char16_t* name, float value);

// The user's data folder, created, Windows-shaped without a trailing
// separator ("\home\u\.local\share\ruvade"). False when it does not fit.
bool GetPathUserVisible(char* buffer, int capacity);

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The name of a key (keyboard: DirectInput key code) or of a mouse object
// (byte offset into the extended mouse state) of the device. False and an
// empty text for an unknown object or a null device.
bool GetDirectInputObjectName(IDirectInputDevice8A* device, int offset, char* buffer, int capacity);

// Records the request; no program is started here.
bool LaunchGameModule(const char* name);

// Ends the process. On the main thread, and whenever a test keeps the
// process alive, it records the call and returns, so the caller's ordered
// teardown runs; from any other thread it ends the process at once.
void TerminateProcess(int exit_code);

}  // namespace Tolvo::Win
