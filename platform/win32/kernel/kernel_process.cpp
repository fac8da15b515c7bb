// System facts, the module path, the current folder, the environment and
// the process calls that only need recording here.
#include <sched.h>
#include <strings.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/call_log.h"
#include "common/host_path.h"
#include "win32/kernel/kernel_control.h"
#include "win32/kernel/kernel_errors.h"
#include "win32/kernel/kernel_threads.h"
#include "win32/win_affinity.h"

namespace {

// Only a token: it is handed out and compared here, and never read through.
const HMODULE executable_module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));

// The mutex guards both other fields, and functions take it only for as long as they touch them.
struct process_state {
  std::mutex mutex;
  std::string module_host_path;  // "" = the real executable
  // Moves on by 8 per recorded process, and the thread id is the process id plus 4: 0x1000 and
  // 0x1004, then 0x1008 and 0x100C.
  uint32_t next_process_id = 0x1000;
};

// Allocated once and never deleted, so it stays usable by code that runs while static objects are
// being destroyed at exit.
process_state& process() {
  static process_state* s = new process_state;
  return *s;
}

// A path set through set_module_path wins over the real one. The inner block releases the mutex
// before the file system is asked.
std::string executable_host_path() {
  {
    process_state& p = process();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.module_host_path.empty()) return p.module_host_path;
  }
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned count.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/ruvade.exe";
  return std::string(buffer, static_cast<size_t>(n));
}

// Copies `text` as the string calls of this family do: the length when it
// fits, else the size needed with the terminator.
DWORD copy_out(const std::string& text, LPSTR buffer, DWORD size) {
  // `size` counts the terminator and the length does not, so an equal size is still too small. For
  // a text of 7 characters, size 7 returns 8 and leaves the buffer untouched, while size 8 copies
  // and returns 7.
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// A process that was never started: its handles are waitable and ended.
class process_stub final : public platform::win32::waitable_object {
 public:
  // Keeps the pointer and not a copy, so `kind` must outlive the object; the callers pass string
  // literals.
  explicit process_stub(const char* kind) : kind_(kind) {}
  const char* kind() const override { return kind_; }
  bool signalled_for(uint32_t) const override { return true; }

 private:
  const char* kind_;
};

}  // namespace

namespace platform::win32 {

// Windows tells a missing file from a missing folder, where the host has one ENOENT for both. The
// parent decides: for "/a/b.txt" the answer is file not found if "/a" exists, else path not found.
DWORD missing_path_error(const std::string& host_path) {
  std::string folder = host_path;
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  // For "/x" the slash is at 0 and one character is kept, so the parent is "/" and not an empty
  // string.
  folder.erase(slash == 0 ? 1 : slash);
  return access(folder.c_str(), F_OK) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The path is made absolute first, because missing_path_error takes a name without a slash as file
// not found and could not check its folder.
DWORD path_error(int error, const std::string& host_path) {
  return error == ENOENT ? missing_path_error(platform::host_path_absolute(host_path)) : error_from_errno(error);
}

}  // namespace platform::win32

namespace platform::kernel_control {

// An empty string brings back the path of the real executable.
void set_module_path(const std::string& host_path) {
  process_state& p = process();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.module_host_path = host_path;
}

}  // namespace platform::kernel_control

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  int processors = platform::win32::processor_count();
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x00010000));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFEFFFF));
  // A count of 3 gives the mask 7. From 32 up the mask is all ones, since shifting a 32-bit value
  // by its full width is undefined.
  info->dwActiveProcessorMask = processors >= 32 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << processors) - 1);
  info->dwNumberOfProcessors = static_cast<DWORD>(processors);
  info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
}

// Accepts only the handle GetCurrentProcess returns. Both masks are filled before the host is
// asked, so the early returns below still leave valid results.
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* process_mask, DWORD_PTR* system_mask) {
  if (process != GetCurrentProcess() || process_mask == nullptr || system_mask == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  constexpr int mask_bits = static_cast<int>(sizeof(DWORD_PTR) * CHAR_BIT);
  const auto first = [](int n) { return n >= mask_bits ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << n) - 1); };
  const int processors = platform::win32::processor_count();
  *system_mask = first(processors);
  *process_mask = *system_mask;
  // With a forced count the host's own affinity does not apply, and both masks stay equal.
  if (platform::win32::processor_count_forced()) return TRUE;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return TRUE;
  // The host's set is cut to the system mask afterwards, so the process mask never names a
  // processor that the system mask lacks.
  DWORD_PTR mask = 0;
  for (int i = 0; i < mask_bits && i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &allowed)) mask |= DWORD_PTR{1} << i;
  *process_mask = mask & *system_mask;
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size) {
  if (module != nullptr && module != executable_module) {
    SetLastError(126);  // ERROR_MOD_NOT_FOUND
    return 0;
  }
  if (file_name == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path = platform::windows_path_from_host(executable_host_path());
  // The terminator needs room as well, so a path of exactly `size` characters is cut. A size of 8
  // stores 7 characters and a terminator and returns 8; a path that fits returns less than `size`.
  if (path.size() >= size) {
    std::memcpy(file_name, path.data(), size - 1);
    file_name[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(file_name, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

// Compares file names only, ignoring folder, case and a trailing ".exe" on either side, so
// "ruvade" and "C:\x\RUVADE.EXE" both match an executable called ruvade.exe.
HMODULE GetModuleHandleA(LPCSTR module_name) {
  if (module_name == nullptr) return executable_module;
  std::string own = executable_host_path();
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  own = own.substr(own.find_last_of('/') + 1);
  std::string wanted = module_name;
  size_t cut = wanted.find_last_of("\\/");
  if (cut != std::string::npos) wanted = wanted.substr(cut + 1);
  auto strip_exe = [](std::string s) {
    if (s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0) s.resize(s.size() - 4);
    return s;
  };
  if (strcasecmp(strip_exe(own).c_str(), strip_exe(wanted).c_str()) == 0) return executable_module;
  SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return nullptr;
}

// Changes the folder of the whole process, so relative paths on all threads follow. The call is
// logged before chdir, which means failed attempts are recorded too.
BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = platform::host_path_from_windows(path);
  platform::call_log_record("win32", "SetCurrentDirectoryA", std::string(path) + " -> " + host);
  if (chdir(host.c_str()) != 0) {
    SetLastError(platform::win32::path_error(errno, host));
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    SetLastError(platform::win32::error_from_errno(errno));
    return 0;
  }
  return copy_out(platform::windows_path_from_host(cwd), buffer, size);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  // '=' separates name from value in the environment block, so it cannot be part of a name.
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '=') != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value removes the variable. Removing one that is not set also succeeds.
  int result = value ? setenv(name, value, 1) : unsetenv(name);
  if (result != 0) {
    SetLastError(platform::win32::error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return copy_out(value, buffer, size);
}

// Starts nothing: it logs the arguments and reports success. A caller that asks for process
// information gets made-up ids and two separate handles, both of which it has to close; waits on
// them return at once.
BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inherit_handles, DWORD creation_flags, LPVOID, LPCSTR current_directory,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION process_information) {
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%08" PRIX32, creation_flags);
  std::string record = std::string("application=") + (application_name ? application_name : "(null)");
  if (application_name) record += " host=" + platform::host_path_from_windows(application_name);
  record += std::string(" command=") + (command_line ? command_line : "(null)");
  record += std::string(" flags=") + flags + " inherit=" + (inherit_handles ? "1" : "0");
  record += std::string(" directory=") + (current_directory ? current_directory : "(null)");
  platform::call_log_record("win32", "CreateProcessA", record);
  if (process_information) {
    // Only the id is taken under the lock; the handles are made after it is released.
    uint32_t id;
    {
      process_state& p = process();
      std::lock_guard<std::mutex> lock(p.mutex);
      id = p.next_process_id;
      p.next_process_id += 8;
    }
    process_information->hProcess = platform::win32::handle_insert(std::make_shared<process_stub>("process"));
    process_information->hThread = platform::win32::handle_insert(std::make_shared<process_stub>("process thread"));
    process_information->dwProcessId = id;
    process_information->dwThreadId = id + 4;
  }
  return TRUE;
}

BOOL SymInitialize(HANDLE process, LPCSTR search_path, BOOL invade_process) {
  platform::call_log_record("win32", "SymInitialize",
                            std::string("path=") + (search_path ? search_path : "(null)") +
                                " invade=" + (invade_process ? "1" : "0"));
  return TRUE;
}

void OutputDebugStringA(LPCSTR text) { platform::call_log_record("win32", "OutputDebugStringA", text ? text : ""); }
