/*
 * Opens DirectInput for the process, lets it go again, and puts DirectInput result codes into
 * words. A failed creation travels from the constructor to the report function, which looks the
 * code up in a fixed table, prints one line and hands the same text back. The constructor then
 * returns with a null interface instead of throwing, so users of direct_input have to test it.
 */
#include "hwospc/input/devices/dinput_mgr.h"

#include <cstdio>

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "hwospc/input/input_mgr.h"
#include "win32/windows.h"

dinput_mgr* g_dinput_mgr = nullptr;

namespace {

// A null text marks a code that is known but has nothing to report, unlike a code that is missing
// from the table.
struct result_text {
  uint32_t code;
  const char* text;
};

// In the order they are looked up.
const result_text result_texts[] = {
    {0x00000000u, "The operation completed successfully. This value is equal to the S_OK standard COM return value."},
    {0x00000001u, nullptr},
    {0x800700AAu, "Acquired"},
    {0x800704DFu, "Already initialized."},
    {0x80040110u, "No aggregation"},
    {0x8007000Cu, "Not acquired"},
    {0x80040205u, "Not exclusive acquired"},
    {0x80040202u, "More data"},
    {0x80040203u, "Not downloaded"},
    {0x80040207u, "Not buffered"},
    {0x80070002u, "Not found"},
    {0x80070015u, "Not initialized"},
    {0x80070077u, "Bad driver version"},
    {0x8000000Au, "Pending"},
    {0x80040154u, "Device not recognized"},
    {0x80040201u, "Device full"},
    {0x80040208u, "Effect playing"},
    {0x80070005u, "Handle exists"},
    {0x80040204u, "Has effects"},
    {0x80004002u, "No interface"},
    {0x8007000Eu, "Out of memory"},
    {0x80070481u, "Beta direct input version"},
    {0x8007047Eu, "Old direct input version"},
    {0x80040206u, "Incomplete effect"},
    {0x80040200u, "Insufficient priveleges"},
    {0x8007001Eu, "Input lost"},
    {0x80070057u, "Invalid param"},
    {0x80004005u, "Generic"},
    {0x8004020Au, "More information was requested to be sent than can be sent to the device."},
    {0x80040209u, "The operation could not be completed because the device is not plugged in."},
    {0x00000003u,
     "The parameters of the effect were successfully updated, but the effect could not be downloaded because the "
     "associated device was not acquired in exclusive mode."},
    {0x00000004u, "The effect was stopped, the parameters were updated, and the effect was restarted."},
    {0x00000002u,
     "The device is a polled device. As a result, device buffering does not collect any data and event "
     "notifications is not signaled until the IDirectInputDevice8::Poll method is called."},
    {0x00000008u,
     "The parameters of the effect were successfully updated, but some of them were beyond the capabilities of the "
     "device and were truncated to the nearest supported value."},
    {0x0000000Cu, "Equal to DI_EFFECTRESTARTED | DI_TRUNCATED."},
    {0x80004001u, "DIERR_UNSUPPORTED"},
};

// The line the failure report names for a failed creation.
constexpr int create_failure_line = 1137;

}  // namespace

const char* dinput_error_text(HRESULT code) {
  for (const result_text& r : result_texts) {
    if (r.code == static_cast<uint32_t>(code)) return r.text;
  }
  // The longest result is 23 characters of prefix, 11 of a number such as -2147483648 and the
  // terminator, 35 in all, so 48 is enough.
  static char unknown[48];
  snprintf(unknown, sizeof unknown, "Unknown DI error code: %d", static_cast<int>(code));
  return unknown;
}

mString dinput_report_failure(int line, HRESULT code) {
  const char* text = dinput_error_text(code);
  if (text == nullptr) return mString();
  // The text is copied into the report here, before another lookup can overwrite the static buffer
  // it may point to.
  mString report(0, "DirectInput failure: %s, %s line %d", text, "src/hwospc/di_input", line);
  debug_printf("%s\n", report.c_str());
  return report;
}

dinput_mgr::dinput_mgr() : direct_input(nullptr) {
  platform::call_log_record("engine", "dinput_mgr::dinput_mgr");
  void* created = nullptr;
  HRESULT result =
      DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &created, nullptr);
  // FAILED looks only at the sign bit, so a code such as 1 counts as success.
  if (FAILED(result)) {
    dinput_report_failure(create_failure_line, result);
    return;
  }
  // The cast matches the IID_IDirectInput8A asked for above; created is a void pointer only
  // because the call takes a void**.
  direct_input = static_cast<IDirectInput8A*>(created);
}

dinput_mgr::~dinput_mgr() {
  platform::call_log_record("engine", "dinput_mgr::~dinput_mgr");
  // Null after a failed creation, when there is no reference to give back.
  if (direct_input != nullptr) direct_input->Release();
  direct_input = nullptr;
  input_devices_created = false;
}
