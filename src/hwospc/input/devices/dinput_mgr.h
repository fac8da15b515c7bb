#pragma once
// Owner of the process's DirectInput interface, from which the keyboard and
// mouse device makes its keyboard and mouse. Created before the input
// manager and deleted after it. Also the texts of DirectInput's result codes
// and the input layer's failure report.

#include "core/base/singleton.h"
#include "core/strings/mstring.h"
#include "dinput8/dinput8.h"

class dinput_mgr : public singleton {
 public:
  // Creates the interface; a failure is reported and leaves it null, so the
  // keyboard and mouse device then has neither and its controls read 0.
  dinput_mgr();
  // Releases the interface and clears input_devices_created, so that a
  // later device upkeep creates the devices again.
  ~dinput_mgr() override;

  IDirectInput8A* direct_input;  // one reference, may be null
};

extern dinput_mgr* g_dinput_mgr;

// The text of a DirectInput result code; null for code 1, which has none. An
// unlisted code gives "Unknown DI error code: <code>" in a static buffer that
// the next such call overwrites.
const char* dinput_error_text(HRESULT code);

// When the code has a text, reports "DirectInput failure: <text>,
// src/hwospc/di_input line <line>" through debug_printf and returns that
// text; otherwise returns an empty text. The caller goes on as if the call
// had done nothing.
mString dinput_report_failure(int line, HRESULT code);
