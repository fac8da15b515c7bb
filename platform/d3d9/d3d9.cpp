// Direct3D 9 stand-in: the Direct3D object, device creation and the
// performance markers.
#include "d3d9/d3d9.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "common/call_log.h"
#include "common/host_thread.h"
#include "common/utf16.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_device.h"
#include "win32/win_user.h"

namespace d3d9_impl {
namespace {

// Open performance events by thread.
struct events_t {
  std::mutex lock;
  // Keyed by host_thread_id, with the innermost event at the back. D3DPERF_EndEvent removes a
  // thread's entry when its last event closes, so a missing entry means that nothing is open.
  std::map<uint32_t, std::vector<std::string>> open;
};
events_t& events() {
  // Never deleted, so a marker made while static objects are being destroyed at exit still finds
  // its lock and map.
  static events_t* e = new events_t;
  return *e;
}

// Reads at most 259 units and stops at the terminator; a null name becomes an empty string.
std::string narrow(LPCWSTR text) {
  if (!text) return std::string();
  size_t n = 0;
  while (n < 259 && text[n]) ++n;
  return platform::utf16_to_utf8(std::u16string_view(text, n));
}

using counted = platform::com_counted<live_objects>;

class direct3d final : public IDirect3D9, counted {
 public:
  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    // The count is kept in a local, so the log record reads no member after the reference has been
    // given up.
    ULONG left = release();
    platform::call_log_record("d3d9", "IDirect3D9::Release", std::to_string(left));
    return left;
  }
  UINT GetAdapterCount() override { return 1; }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE resource_type, D3DFORMAT format) override {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // These four depth formats are answered from the control's list alone, whatever the usage, so
    // the answer can be changed without touching the format table.
    if (format == D3DFMT_INTZ || format == D3DFMT_RAWZ || format == D3DFMT_DF24 || format == D3DFMT_DF16) {
      std::lock_guard<std::mutex> guard(control().lock);
      const std::vector<D3DFORMAT>& allowed = control().depth_formats;
      return std::find(allowed.begin(), allowed.end(), format) != allowed.end() ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    format_info info = format_of(format);
    if (!info.known) return D3DERR_NOTAVAILABLE;
    // Depth use needs a depth format, and a render target can be neither depth nor compressed.
    // With neither flag set, a known format passes.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) && !info.depth) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && (info.depth || info.compressed)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override {
    char args[96];
    snprintf(args, sizeof args, "adapter=%u type=%d flags=0x%x", adapter, static_cast<int>(type), behavior_flags);
    // Failures collect in `result` and do not return early, so a refused call is logged with its
    // arguments and its code too.
    HRESULT result = D3D_OK;
    if (!out || !parameters || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL ||
        control().fail_create_device.load())
      result = D3DERR_INVALIDCALL;
    // The window in the parameters wins over the focus window; the null test is repeated because
    // this line also runs for a call that is already refused.
    HWND window = parameters && parameters->hDeviceWindow ? parameters->hDeviceWindow : focus_window;
    if (result == D3D_OK && !IsWindow(window)) result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
      // An unknown back buffer format is checked as X8R8G8B8. The choice is local to this check;
      // the device receives the parameters as passed and reports its own through write_back.
      D3DFORMAT back = parameters->BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : parameters->BackBufferFormat;
      // The depth format counts only when an automatic depth surface is asked for, and then the
      // four formats that CheckDeviceFormat treats apart are refused.
      format_info depth = format_of(parameters->AutoDepthStencilFormat);
      if ((back != D3DFMT_A8R8G8B8 && back != D3DFMT_X8R8G8B8 && back != D3DFMT_R5G6B5 && back != D3DFMT_A1R5G5B5) ||
          (parameters->EnableAutoDepthStencil && (!depth.depth || parameters->AutoDepthStencilFormat == D3DFMT_INTZ ||
                                                  parameters->AutoDepthStencilFormat == D3DFMT_RAWZ ||
                                                  parameters->AutoDepthStencilFormat == D3DFMT_DF24 ||
                                                  parameters->AutoDepthStencilFormat == D3DFMT_DF16)) ||
          parameters->BackBufferWidth > 8192 || parameters->BackBufferHeight > 8192)
        result = D3DERR_INVALIDCALL;
    }
    // Cleared before the device is made, so a failed call leaves null in the caller's pointer.
    if (out) *out = nullptr;
    if (result == D3D_OK) {
      device_impl* device = new device_impl(this, window, behavior_flags, *parameters);
      device->write_back(parameters);  // the sizes and format the run time chose
      *out = device;
      control_state& s = control();
      // The lock is taken only once the device is complete. The new device becomes the current
      // one, and the frame logs, counts and pending loss start over, so later figures belong to
      // it; earlier devices stay in the list.
      std::lock_guard<std::mutex> guard(s.lock);
      s.device = device;
      s.devices.push_back(device);
      s.current = d3d9_frame_log{};
      s.last = d3d9_frame_log{};
      clear_current_counts(s);
      s.last_counts.fill(0);
      s.total_calls = 0;
      s.presents = 0;
      s.presented.clear();
      s.lose_pending = false;
    }
    char tail[24];
    snprintf(tail, sizeof tail, " -> 0x%08x", static_cast<unsigned>(result));
    platform::call_log_record("d3d9", "IDirect3D9::CreateDevice", std::string(args) + tail);
    return result;
  }
};

// A marker call lands in the device's frame log when the device's own
// thread makes it (markers are no device calls for other threads).
void note_marker(call c, const std::string& text) {
  // The lock covers only the reading of the pointer and is released before the device is called.
  device_impl* device;
  {
    std::lock_guard<std::mutex> guard(control().lock);
    device = control().device;
  }
  // note decides whether the call is logged at all. The text is passed as an argument and not as
  // the format, so a percent sign in a marker's name stays text.
  if (device && device->on_device_thread() && device->note(c)) device->log(c, "%s", text);
}

}  // namespace

int open_events_of_this_thread() {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  // find, unlike operator[], adds no empty entry for a thread that has never opened an event.
  auto it = e.open.find(platform::host_thread_id());
  return it == e.open.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace d3d9_impl

using namespace d3d9_impl;

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
  IDirect3D9* result = nullptr;
  // A wrong SDK version and a failure requested through the control both give null, and both are
  // still logged.
  if (sdk_version == D3D_SDK_VERSION && !control().fail_create.load()) result = new direct3d;
  char args[32];
  snprintf(args, sizeof args, "%u -> %s", sdk_version, result ? "object" : "null");
  platform::call_log_record("d3d9", "Direct3DCreate9", args);
  return result;
}

int D3DPERF_BeginEvent(D3DCOLOR colour, LPCWSTR name) {
  std::string text = narrow(name);
  int before;
  {
    events_t& e = events();
    std::lock_guard<std::mutex> guard(e.lock);
    std::vector<std::string>& open = e.open[platform::host_thread_id()];
    // The depth is taken before the push, so an outermost event returns 0 and one nested in it
    // returns 1.
    before = static_cast<int>(open.size());
    open.push_back(text);
  }
  // "0x%08x <name> -> <open before>", without the C library's formatter:
  // the renderer marks every pass of every frame.
  static constexpr char hex[] = "0123456789abcdef";
  std::string args = "0x00000000 ";
  // Writes over the eight zeros after "0x", highest four bits first: the shift runs from 28 down
  // to 0, so 0xFF00AA11 gives "ff00aa11".
  for (int i = 0; i < 8; ++i) args[2 + i] = hex[(colour >> (28 - 4 * i)) & 0xF];
  args += text;
  args += " -> ";
  args += std::to_string(before);
  platform::call_log_record("d3d9", "D3DPERF_BeginEvent", args);
  // Called after the events lock has been released, so that lock and the control's are not held
  // together here.
  note_marker(call::D3DPERF_BeginEvent, text);
  return before;
}

int D3DPERF_EndEvent() {
  // Stays -1 when the thread has nothing open. After two begins, three ends return 1, 0 and -1.
  int left = -1;
  {
    events_t& e = events();
    std::lock_guard<std::mutex> guard(e.lock);
    auto it = e.open.find(platform::host_thread_id());
    if (it != e.open.end() && !it->second.empty()) {
      it->second.pop_back();
      left = static_cast<int>(it->second.size());
      // Dropping the empty entry keeps the map to threads with open events, and it must come after
      // the size has been read.
      if (it->second.empty()) e.open.erase(it);
    }
  }
  platform::call_log_record("d3d9", "D3DPERF_EndEvent", std::to_string(left));
  note_marker(call::D3DPERF_EndEvent, std::to_string(left));
  return left;
}

// Returns a copy of the calling thread's events, outermost first; those of other threads are not
// visible through it.
std::vector<std::string> d3d9_control_open_events() {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.open.find(platform::host_thread_id());
  return it == e.open.end() ? std::vector<std::string>() : it->second;
}

void d3d9_control_reset_events() {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  // This clears the events of every thread, so a D3DPERF_EndEvent for one opened earlier then
  // returns -1.
  e.open.clear();
}
