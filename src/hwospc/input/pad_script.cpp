#include "hwospc/input/pad_script.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/strings/text_utils.h"

#include "xinput/xinput_button_names.h"

namespace {

constexpr char header[] = "ruvade pad script 1";

// A whole word of decimal digits (with an optional '-') inside [low, high].
bool number_in(const std::string& word, long low, long high, long& out) {
  if (word.empty() || word.size() > 12) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || end == word.c_str() || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

bool buttons_of(const std::string& word, uint16_t& out) {
  out = 0;
  if (word == "-") return true;
  size_t start = 0;
  while (start <= word.size()) {
    size_t end = word.find('+', start);
    if (end == std::string::npos) end = word.size();
    const std::string name = word.substr(start, end - start);
    bool known = false;
    for (const xinput_button_name& n : xinput_button_names) {
      if (name == n.name) {
        out = static_cast<uint16_t>(out | n.bit);
        known = true;
      }
    }
    if (!known) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool pad_script_parse(const char* text, size_t size, std::vector<pad_script_frame>& out, std::string& error) {
  out.clear();
  error.clear();
  auto fail = [&](uint32_t line, const std::string& what) {
    out.clear();
    error = "pad script line " + std::to_string(line) + ": " + what;
    return false;
  };
  if (text == nullptr) size = 0;
  uint32_t line_number = 0;
  size_t at = 0;
  bool saw_header = false;
  while (at < size) {
    const char* newline = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
    const size_t end = newline != nullptr ? static_cast<size_t>(newline - text) : size;
    const std::string line(text + at, end - at);
    at = end + 1;
    ++line_number;
    if (line.find('\0') != std::string::npos) return fail(line_number, "holds a zero byte");
    const std::vector<std::string> words = split_words(line);
    if (!saw_header) {
      std::string joined;
      for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
      if (joined != header) return fail(line_number, "does not begin with \"" + std::string(header) + "\"");
      saw_header = true;
      continue;
    }
    if (words.empty() || words[0][0] == '#') continue;
    if (words.size() != 8) return fail(line_number, "needs 8 words, has " + std::to_string(words.size()));
    long frames = 0;
    if (!number_in(words[0], 1, pad_script_max_frames, frames)) return fail(line_number, "bad frame count");
    pad_script_frame f{};
    if (!buttons_of(words[1], f.buttons)) return fail(line_number, "unknown button in \"" + words[1] + "\"");
    long v[6];
    for (int i = 0; i < 4; ++i)
      if (!number_in(words[2 + i], -32768, 32767, v[i])) return fail(line_number, "bad stick value");
    for (int i = 4; i < 6; ++i)
      if (!number_in(words[2 + i], 0, 255, v[i])) return fail(line_number, "bad trigger value");
    f.left_x = static_cast<int16_t>(v[0]);
    f.left_y = static_cast<int16_t>(v[1]);
    f.right_x = static_cast<int16_t>(v[2]);
    f.right_y = static_cast<int16_t>(v[3]);
    f.left_trigger = static_cast<uint8_t>(v[4]);
    f.right_trigger = static_cast<uint8_t>(v[5]);
    if (out.size() + static_cast<size_t>(frames) > pad_script_max_frames)
      return fail(line_number, "the script is longer than " + std::to_string(pad_script_max_frames) + " frames");
    out.insert(out.end(), static_cast<size_t>(frames), f);
  }
  if (!saw_header) return fail(1, "empty text");
  return true;
}

XINPUT_GAMEPAD pad_script_gamepad(const pad_script_frame& f) {
  XINPUT_GAMEPAD pad{};
  pad.wButtons = f.buttons;
  pad.bLeftTrigger = f.left_trigger;
  pad.bRightTrigger = f.right_trigger;
  pad.sThumbLX = f.left_x;
  pad.sThumbLY = f.left_y;
  pad.sThumbRX = f.right_x;
  pad.sThumbRY = f.right_y;
  return pad;
}
