// The porting library `TWL` over the settings store.
#include "twl/twl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/call_log.h"
#include "common/utf16.h"
#include "dinput8/dinput8.h"
#include "twl/twl_control.h"
#include "twl/twl_store.h"
#include "win32/win_kernel.h"
#include "win32/win_user.h"

using namespace platform::twl;

namespace {

// Called after the store's lock has been released, so other threads do not wait for the settings
// while a call is being logged.
void record(const char* call, const std::string& args) { platform::call_log_record("twl", call, args); }

// For the log: %g keeps six significant digits, so 0.1f reads "0.1". The settings file has its own
// formatting with enough digits to restore the float.
std::string format_number(float value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
  return buffer;
}

// Texts the program needs even when the file has none.
const struct {
  const char* name;
  const char16_t* text;
} builtin_strings[] = {
    {"GameVideoModeChanged",
     u"The video mode has changed. Press OK to keep it, or Cancel to return to the previous mode."},
};

// `capacity` counts characters of type Char, terminator included, so "Ruvade" into a capacity of 4
// gives "Ruv". A null buffer or a capacity of 0 or less writes nothing. The cut is by unit and
// knows nothing of UTF-8, which is why the narrow title goes through cut_utf8 first.
template <typename Char>
void copy_out(const std::basic_string<Char>& text, Char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  memcpy(buffer, text.data(), n * sizeof(Char));
  buffer[n] = 0;
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cut_utf8(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[n] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut lies
  // inside a character, so it moves back. "a" plus a two-byte character cut to 2 bytes ends as
  // "a".
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// A folder set in the store wins over the environment. Reads the store without locking, so the
// caller must hold the lock.
std::string default_user_folder(const store& s) {
  if (!s.user_folder.empty()) return s.user_folder;
  const char* data_home = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (!getenv("RUVADE_TEST")) {
    if (data_home && *data_home) return std::string(data_home) + "/ruvade";
    if (home && *home) return std::string(home) + "/.local/share/ruvade";
  }
  // Memory-only runs (tests) keep to a temporary folder of their own.
  const char* temp = getenv("TMPDIR");
  // The process id keeps test runs that happen at the same time apart. Runs outside tests also end
  // here when neither XDG_DATA_HOME nor HOME has a value.
  return std::string(temp && *temp ? temp : "/tmp") + "/ruvade_user_" + std::to_string(getpid());
}

bool make_folders(const std::string& path) {
  // Starts at 1 so that the leading '/' of an absolute path does not produce an empty name: "/a/b"
  // makes "/a", then "/a/b". Folders that exist already are passed over by the EEXIST test.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// Shared by the narrow and wide GetConfigNumber. A missing number returns the default without
// storing it, so a later call may pass a different default and get that one.
float get_number(const std::string& name, float default_value) {
  store& s = the_store();
  float value = default_value;
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    auto it = s.numbers.find(lower_ascii(name));
    if (it != s.numbers.end()) {
      value = it->second.second;
      found = true;
    }
  }
  // The "(default)" mark tells a missing number from a stored one that happens to equal the
  // default.
  record("GetConfigNumber", name + " " + format_number(default_value) + " -> " + format_number(value) +
                                (found ? "" : " (default)"));
  return value;
}

// Both SetConfigNumber forms end here. The save runs inside the lock because it walks the whole
// store and uses one temporary file name per path; two threads saving at once would write over
// each other.
void set_number(const std::string& name, float value) {
  store& s = the_store();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    std::string key = lower_ascii(name);
    auto it = s.numbers.find(key);
    // The map key is lower case, while the entry carries the spelling that is written to the file.
    // An update changes the value alone, so the first spelling stays: setting "volume" after
    // "Volume" still saves "Volume".
    if (it == s.numbers.end())
      s.numbers[key] = {name, value};
    else
      it->second.second = value;
    if (!s.keep_in_memory && !s.path.empty()) save_file(s, s.path);
  }
  record("SetConfigNumber", name + " " + format_number(value));
}

// Key names by DirectInput key code.
const char* key_name(int code) {
  // The position in the table is the key code, so an entry must not be added or removed without
  // keeping the count: 0x1E is index 30, "A". The null entries, 0, 0x54 and 0x55, have no name.
  static const char* const main_block[0x59] = {
      nullptr,      "Escape", "1",     "2",       "3",          "4",     "5",           "6",
      "7",          "8",      "9",     "0",       "-",          "=",     "Backspace",   "Tab",
      "Q",          "W",      "E",     "R",       "T",          "Y",     "U",           "I",
      "O",          "P",      "[",     "]",       "Enter",      "Left Ctrl", "A",       "S",
      "D",          "F",      "G",     "H",       "J",          "K",     "L",           ";",
      "'",          "`",      "Left Shift", "\\", "Z",          "X",     "C",           "V",
      "B",          "N",      "M",     ",",       ".",          "/",     "Right Shift", "Num *",
      "Left Alt",   "Space",  "Caps Lock", "F1",  "F2",         "F3",    "F4",          "F5",
      "F6",         "F7",     "F8",    "F9",      "F10",        "Num Lock", "Scroll Lock", "Num 7",
      "Num 8",      "Num 9",  "Num -", "Num 4",   "Num 5",      "Num 6", "Num +",       "Num 1",
      "Num 2",      "Num 3",  "Num 0", "Num .",   nullptr,      nullptr, "\\",          "F11",
      "F12"};
  if (code > 0 && code < 0x59) return main_block[code];
  switch (code) {
    case 0x9C: return "Num Enter";
    case 0x9D: return "Right Ctrl";
    case 0xB5: return "Num /";
    case 0xB7: return "Print Screen";
    case 0xB8: return "Right Alt";
    case 0xC5: return "Pause";
    case 0xC7: return "Home";
    case 0xC8: return "Up";
    case 0xC9: return "Page Up";
    case 0xCB: return "Left";
    case 0xCD: return "Right";
    case 0xCF: return "End";
    case 0xD0: return "Down";
    case 0xD1: return "Page Down";
    case 0xD2: return "Insert";
    case 0xD3: return "Delete";
    case 0xDB: return "Left Windows";
    case 0xDC: return "Right Windows";
    case 0xDD: return "Menu";
    default: return nullptr;
  }
}

// Object names of the extended mouse state by byte offset.
const char* mouse_object_name(int offset) {
  // The three axes are four-byte values at 0, 4 and 8; the buttons follow as single bytes from 12.
  // An offset inside an axis, such as 5, has no name.
  switch (offset) {
    case 0: return "X Axis";
    case 4: return "Y Axis";
    case 8: return "Wheel";
    case 12: return "Left Button";
    case 13: return "Right Button";
    case 14: return "Middle Button";
    case 15: return "Button 3";
    case 16: return "Button 4";
    case 17: return "Button 5";
    case 18: return "Button 6";
    case 19: return "Button 7";
    default: return nullptr;
  }
}

}  // namespace

namespace Tolvo::Win {

int Init() {
  store& s = the_store();
  int result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    // 0 means that no result is forced, so 0 itself cannot be forced through
    // twl_control_set_init_result.
    result = s.forced_init_result ? s.forced_init_result : s.init_result;
  }
  record("Init", "-> " + std::to_string(result));
  return result;
}

void ShowErrorMessage(int error) {
  store& s = the_store();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // The records are not settings and are not touched by loading, so ensure_loaded is not needed
    // here.
    s.error_messages.push_back(error);
  }
  fprintf(stderr, "Ruvade cannot start: the platform library reported error %d.\n", error);
  record("ShowErrorMessage", std::to_string(error));
}

void GetTitle(char* buffer, int capacity) {
  store& s = the_store();
  std::string title;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    title = s.title;
  }
  // The capacity test comes first because 0 - 1 converted to size_t would be a huge limit. One
  // byte is kept for the terminator, so copy_out has nothing left to cut.
  if (buffer && capacity > 0) copy_out(cut_utf8(title, static_cast<size_t>(capacity - 1)), buffer, capacity);
  record("GetTitle", title);
}

void GetTitle(char16_t* buffer, int capacity) {
  store& s = the_store();
  std::string title;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    title = s.title;
  }
  // The limit here counts UTF-16 units, not bytes. The log gets the full title even when the
  // buffer holds less.
  copy_out(utf8_to_utf16(title), buffer, capacity);
  record("GetTitle", "(wide) " + title);
}

void GetLanguage(char* buffer, int capacity) {
  store& s = the_store();
  std::string language;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    language = s.language;
  }
  // The store may hold another code, from the file or from a test. It is replaced in the answer
  // alone; the stored value stays and is what a save writes.
  if (language != "en" && language != "fr" && language != "de" && language != "es" && language != "it")
    language = "en";
  copy_out(language, buffer, capacity);
  record("GetLanguage", language);
}

// Looks in the store first, then in the built-in texts, and falls back to the name itself, so the
// caller has something to show in each case. A null name is treated as an empty one.
bool GetLocalString(const char* name, char16_t* buffer, int capacity) {
  std::string key = name ? name : "";
  store& s = the_store();
  std::u16string text;
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    auto it = s.strings.find(lower_ascii(key));
    if (it != s.strings.end()) {
      // An entry with an empty text still counts as found, so a file can blank out a built-in text
      // with "name=".
      text = it->second.second;
      found = true;
    }
  }
  if (!found) {
    for (const auto& b : builtin_strings) {
      if (lower_ascii(b.name) == lower_ascii(key)) {
        text = b.text;
        found = true;
      }
    }
  }
  if (!found) text = utf8_to_utf16(key);
  copy_out(text, buffer, capacity);
  record("GetLocalString", key + (found ? "" : " (missing)"));
  return found;
}

float GetConfigNumber(const char* name, float default_value) {
  return get_number(name ? name : "", default_value);
}

// The wide name becomes UTF-8 before the lookup, which is how both forms reach the same entry.
float GetConfigNumber(const char16_t* name, float default_value) {
  return get_number(name ? platform::utf16_to_utf8(name) : "", default_value);
}

void SetConfigNumber(const char* name, float value) { set_number(name ? name : "", value); }

void SetConfigNumber(const char16_t* name, float value) {
  set_number(name ? platform::utf16_to_utf8(name) : "", value);
}

// The folder is created with '/' separators and turned into the Windows shape afterwards, for the
// caller's copy. Trailing slashes are dropped first, but a lone "/" is kept.
bool GetPathUserVisible(char* buffer, int capacity) {
  store& s = the_store();
  std::string folder;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ensure_loaded(s);
    folder = default_user_folder(s);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!make_folders(folder)) fprintf(stderr, "twl: cannot create %s: %s\n", folder.c_str(), strerror(errno));
  std::string shaped = folder;
  for (char& c : shaped)
    if (c == '/') c = '\\';
  // Strictly less, to leave room for the terminator: 10 characters need a capacity of 11. A path
  // that does not fit gives an empty text, since a shortened path would name another folder.
  bool fits = buffer && capacity > 0 && shaped.size() < static_cast<size_t>(capacity);
  if (fits)
    copy_out(shaped, buffer, capacity);
  else if (buffer && capacity > 0)
    buffer[0] = 0;
  record("GetPathUserVisible", shaped + (fits ? "" : " (does not fit)"));
  return fits;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  char args[48];
  snprintf(args, sizeof args, "0x%04x", message);
  record("DefWindowProcA", args);
  // The leading :: selects the global function. Without it the name would resolve to this
  // function, which would call itself without end.
  return ::DefWindowProcA(window, message, wparam, lparam);
}

bool GetDirectInputObjectName(IDirectInputDevice8A* device, int offset, char* buffer, int capacity) {
  const char* name = nullptr;
  bool mouse = false;
  if (device) {
    DIDEVCAPS caps{};
    // DirectInput requires dwSize to be filled in before GetCapabilities is called.
    caps.dwSize = sizeof caps;
    if (SUCCEEDED(device->GetCapabilities(&caps))) {
      mouse = GET_DIDEVICE_TYPE(caps.dwDevType) == DI8DEVTYPE_MOUSE;
      // A device that is not a mouse is looked up as a keyboard. The same number means different
      // things in the two tables: 12 is "Left Button" on a mouse and "-" on a keyboard.
      name = mouse ? mouse_object_name(offset) : key_name(offset);
    }
  }
  // Runs without a name too, so the caller's buffer is emptied instead of keeping old text.
  copy_out(std::string(name ? name : ""), buffer, capacity);
  char args[96];
  snprintf(args, sizeof args, "%s %d -> %s", device ? (mouse ? "mouse" : "keyboard") : "null", offset,
           name ? name : "(none)");
  record("GetDirectInputObjectName", args);
  return name != nullptr;
}

bool LaunchGameModule(const char* name) {
  std::string module = name ? name : "";
  store& s = the_store();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Kept in call order, repeats included, for twl_control_launched_modules to read.
    s.launched_modules.push_back(module);
  }
  fprintf(stderr, "twl: asked to launch \"%s\"; no program is started here.\n", module.c_str());
  record("LaunchGameModule", module);
  return true;
}

void TerminateProcess(int exit_code) {
  store& s = the_store();
  bool exits;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.terminations.push_back(exit_code);
    exits = s.terminate_exits;
  }
  // On Linux the main thread's id equals the process id, which is what this comparison relies on.
  bool main_thread = GetCurrentThreadId() == static_cast<DWORD>(getpid());
  // Logged before the decision is carried out, because nothing after _exit would run.
  record("TerminateProcess", std::to_string(exit_code) + (main_thread || !exits ? " (returns)" : " (exits)"));
  if (main_thread || !exits) return;
  // _exit runs no exit handlers or static destructors and does not flush stdio, so buffered output
  // has to be written here first.
  fflush(stdout);
  fflush(stderr);
  _exit(exit_code);
}

}  // namespace Tolvo::Win

// Gives a test a known start, whatever ran before it in the same process.
void twl_control_reset() {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  // Marks the store as loaded so that a later ensure_loaded does not search for a file and replace
  // these defaults.
  s.loaded = true;
  s.path.clear();
  s.keep_in_memory = false;
  reset_settings(s);
  s.forced_init_result = 0;
  s.terminate_exits = false;
  s.error_messages.clear();
  s.launched_modules.clear();
  s.terminations.clear();
}

// Defaults are restored before reading, so keys absent from the new file do not keep values from
// the previous one. The records, the forced Init result and the keep-in-memory switch stay as they
// are.
void twl_control_use_file(const std::string& path) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.loaded = true;
  s.path = path;
  reset_settings(s);
  load_file(s);
}

// Changes that were not saved are lost, which lets a test check what really reached the file. With
// an empty path the result is plain defaults.
void twl_control_reload() {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  reset_settings(s);
  load_file(s);
}

// Empty when the store has no file behind it.
std::string twl_control_config_path() {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  return s.path;
}

// Affects later calls of SetConfigNumber; twl_control_save still writes when asked.
void twl_control_keep_in_memory(bool keep) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keep_in_memory = keep;
}

bool twl_control_save(const std::string& path) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  return save_file(s, path);
}

// Held apart from the stored init_result, so it survives a reload and is not written by a save.
void twl_control_set_init_result(int result) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced_init_result = result;
}

// Like the other setters below, this loads first; otherwise the first load would reset the value
// just set. It does not save by itself, but the next save writes the whole store, this value
// included.
void twl_control_set_title(const std::string& utf8) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  s.title = utf8;
}

void twl_control_set_language(const std::string& code) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  s.language = lower_ascii(code);
}

void twl_control_set_string(const std::string& name, const std::string& utf8) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  // Replaces the whole entry, spelling included, unlike SetConfigNumber, which keeps the first
  // spelling.
  s.strings[lower_ascii(name)] = {name, utf8_to_utf16(utf8)};
}

void twl_control_set_number(const std::string& name, float value) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  s.numbers[lower_ascii(name)] = {name, value};
}

// Tells a missing number from a stored one without needing a default. `value` may be null to test
// for presence, and is left alone when the number is missing.
bool twl_control_number(const std::string& name, float* value) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  auto it = s.numbers.find(lower_ascii(name));
  if (it == s.numbers.end()) return false;
  if (value) *value = it->second.second;
  return true;
}

void twl_control_set_user_folder(const std::string& host_path) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensure_loaded(s);
  s.user_folder = host_path;
}

// Returns a copy made under the lock, so the caller can read it while other threads add records.
// The next two readers do the same.
std::vector<int> twl_control_error_messages() {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.error_messages;
}

std::vector<std::string> twl_control_launched_modules() {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.launched_modules;
}

std::vector<int> twl_control_terminations() {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.terminations;
}

// Has no effect on the main thread, where TerminateProcess returns in both settings.
void twl_control_set_terminate_exits(bool exits) {
  store& s = the_store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.terminate_exits = exits;
}
