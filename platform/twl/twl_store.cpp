// The text file behind `TWL`: finding it, reading it leniently and writing
// it atomically.
#include "twl/twl_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/utf16.h"

namespace platform::twl {
namespace {

constexpr long max_file_bytes = 1 << 20;

// An unset variable and an empty one read the same, so callers need one test.
std::string env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

std::string executable_folder() {
  char buffer[4096];
  // readlink does not terminate its result, hence the byte held back for the zero written below.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  buffer[n] = 0;
  std::string path = buffer;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first match wins. An empty result means memory only: load_file then reads nothing and
// SetConfigNumber skips the save.
std::string find_config_path() {
  std::string named = env("RUVADE_TWL_CONFIG");
  if (!named.empty()) return named;
  if (!env("RUVADE_TEST").empty()) return "";  // tests never touch the user's files
  std::string beside = executable_folder();
  if (!beside.empty() && file_exists(beside + "/twl.ini")) return beside + "/twl.ini";
  std::string config_home = env("XDG_CONFIG_HOME");
  if (config_home.empty() && !env("HOME").empty()) config_home = env("HOME") + "/.config";
  if (config_home.empty()) return "";
  // Returned whether or not the file exists, so that the first save can create it there. The file
  // beside the executable, by contrast, has to exist to be chosen.
  return config_home + "/ruvade/twl.ini";
}

std::string trim(const std::string& text) {
  // '\r' counts as blank, so files with Windows line ends read the same.
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

void warn(const std::string& path, int line, const std::string& problem) {
  fprintf(stderr, "twl: %s:%d: %s\n", path.c_str(), line, problem.c_str());
}

bool parse_float(const std::string& text, float* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  float v = strtof(text.c_str(), &end);
  // The whole text must be used up, so "12px" fails, as do overflow, "inf" and "nan". `out` is
  // left unchanged on failure.
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Reverses escape: \n and \t become a newline and a tab, and a backslash before another character
// gives that character. A lone backslash at the end is kept.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An entry takes one line in the file, so a raw newline would split it in two. Carriage returns
// are dropped.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c != '\r') out += c;
  }
  return out;
}

std::string number_text(float value) {
  char buffer[32];
  // Whole numbers are written plainly, 800 as "800". Others get nine significant digits, enough
  // for a float to read back exactly: 0.1f becomes "0.100000001".
  if (std::nearbyint(value) == value && std::fabs(value) < 1e9f)
    snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
  else
    snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  return buffer;
}

bool make_folders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

// Made on first use and not deleted, so it can still be used while static objects are being
// destroyed at exit.
store& the_store() {
  static store* s = [] {
    store* made = new store;
    made->terminate_exits = env("RUVADE_TEST").empty();
    return made;
  }();
  return *s;
}

// Leaves the path, the forced Init result and the records alone; callers that want those cleared
// do it themselves.
void reset_settings(store& s) {
  s.title = "Ruvade";
  s.language = "en";
  s.init_result = 13;
  s.user_folder.clear();
  s.numbers.clear();
  s.strings.clear();
}

// Must run with the store's lock held, as it does not lock. Code that reads or changes settings
// calls it first.
void ensure_loaded(store& s) {
  if (s.loaded) return;
  // Set before reading, so a missing or unreadable file is not looked for again on each call.
  s.loaded = true;
  s.path = find_config_path();
  reset_settings(s);
  load_file(s);
}

// Adds what the file says on top of the present values, so callers reset the settings first. A bad
// line is reported and skipped, and the rest still counts; a repeated key takes its last value.
void load_file(store& s) {
  if (s.path.empty()) return;
  FILE* f = fopen(s.path.c_str(), "rb");
  if (!f) {
    // A missing file is a normal first run and gets no warning.
    if (errno != ENOENT) warn(s.path, 0, std::string("cannot be read: ") + strerror(errno));
    return;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    text.append(chunk, n);
    if (static_cast<long>(text.size()) > max_file_bytes) {
      fclose(f);
      warn(s.path, 0, "larger than 1 MiB; ignored, defaults used");
      return;
    }
  }
  fclose(f);
  // With a byte order mark in front, a first line such as "[app]" would not start with '[' and
  // would not be seen as a header.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  std::string section;
  size_t at = 0;
  int line_number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    ++line_number;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        warn(s.path, line_number, "section header without ']'");
        // Forgets the previous section, so the keys below a broken header do not land in it.
        section.clear();
        continue;
      }
      section = lower_ascii(trim(line.substr(1, line.size() - 2)));
      if (section != "app" && section != "config" && section != "strings")
        warn(s.path, line_number, "unknown section [" + section + "] ignored");
      continue;
    }
    // Splits at the first '=', so a value may contain more: "a=b=c" gives "a" and "b=c".
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      warn(s.path, line_number, "line without '=' ignored");
      continue;
    }
    std::string key = trim(line.substr(0, equals));
    std::string value = trim(line.substr(equals + 1));
    if (key.empty()) {
      warn(s.path, line_number, "empty key ignored");
      continue;
    }
    if (section == "app") {
      std::string k = lower_ascii(key);
      if (k == "title") {
        s.title = unescape(value);
      } else if (k == "language") {
        s.language = lower_ascii(value);
      } else if (k == "init_result") {
        float v;
        // Read as a float, so "13.0" is accepted as 13. The bound keeps the conversion to int
        // within range.
        if (parse_float(value, &v) && std::nearbyint(v) == v && std::fabs(v) < 1e9f)
          s.init_result = static_cast<int>(v);
        else
          warn(s.path, line_number, "init_result is not a whole number: " + value);
      } else if (k == "user_folder") {
        s.user_folder = value;
      } else {
        warn(s.path, line_number, "unknown [app] key " + key + " ignored");
      }
    } else if (section == "config") {
      float v;
      if (parse_float(value, &v))
        s.numbers[lower_ascii(key)] = {key, v};
      else
        warn(s.path, line_number, "number expected for " + key + ": " + value);
    } else if (section == "strings") {
      s.strings[lower_ascii(key)] = {key, utf8_to_utf16(unescape(value))};
    } else if (section.empty()) {
      // Keys in an unknown section pass without a message here, since its header was already
      // reported.
      warn(s.path, line_number, "key outside a section ignored");
    }
  }
}

// Does not lock; the caller holds the store's lock. The text is built from the store alone, so
// comments and unknown keys in an existing file are not carried over.
bool save_file(const store& s, const std::string& path) {
  if (path.empty()) return false;
  size_t slash = path.rfind('/');
  // No folder is made for a bare file name or for a file directly under "/".
  if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash))) {
    fprintf(stderr, "twl: cannot create the folder of %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  std::string text = "; Ruvade settings. UTF-8; numbers in [config], texts in [strings].\n[app]\n";
  text += "title=" + escape(s.title) + "\n";
  text += "language=" + s.language + "\n";
  text += "init_result=" + std::to_string(s.init_result) + "\n";
  if (!s.user_folder.empty()) text += "user_folder=" + s.user_folder + "\n";
  text += "\n[config]\n";
  for (const auto& [key, entry] : s.numbers) text += entry.first + "=" + number_text(entry.second) + "\n";
  text += "\n[strings]\n";
  for (const auto& [key, entry] : s.strings)
    text += entry.first + "=" + escape(platform::utf16_to_utf8(entry.second)) + "\n";

  // Placed beside the target because rename replaces a file in one step only within one file
  // system. A reader sees the old file or the new one, not half of either.
  std::string temporary = path + ".tmp";
  FILE* f = fopen(temporary.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "twl: cannot write %s: %s\n", temporary.c_str(), strerror(errno));
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // The call stands before `&& ok` so that it runs even after an earlier failure; the file is then
  // closed in every case. fsync comes before the rename so that the data is on disk before it
  // takes the real name.
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "twl: cannot replace %s: %s\n", path.c_str(), strerror(errno));
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Changes A to Z alone, independent of the locale. Bytes of multi-byte UTF-8 characters pass
// through untouched, so names with accents compare exactly.
std::string lower_ascii(const std::string& text) {
  std::string r = text;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::u16string utf8_to_utf16(const std::string& text) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    uint32_t c = p[i];
    // The lead byte's top bits give the number of bytes that follow; 99 marks a byte that cannot
    // start a character.
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
    // Also catches a character cut off by the end of the text. One byte is skipped per failure, so
    // reading picks up at the next good character: E2 82 41 gives two replacement characters and
    // then "A".
    if (extra == 99 || i + extra >= n) {
      out += u'\uFFFD';  // broken byte
      ++i;
      continue;
    }
    if (extra) c &= 0x3F >> extra;
    bool good = true;
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
        good = false;
        break;
      }
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};  // shorter forms are not UTF-8
    // Besides overlong forms such as C0 80, this refuses values above U+10FFFF and surrogates,
    // which UTF-8 may not encode.
    if (!good || c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      // Values beyond 16 bits become a surrogate pair, ten bits in each half: U+1F600 leaves
      // 0xF600, giving D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace platform::twl
