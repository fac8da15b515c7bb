/*
 * Turns pad script text into one entry per frame and converts such an entry to the XInput gamepad
 * structure. The line reader hands each line's words to a callback, which checks them in order,
 * fills one frame and appends it as often as the run asks. The first refusal ends the parse, and
 * the reader's fault code then decides the error text.
 */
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
  // With <= an empty name after a trailing '+' is still looked up: for "A+" the second pass starts
  // at 2, the size of the word, finds no such name and refuses. For "LB+A" start goes 0, 3, 5 and
  // the loop ends.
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
  std::string why;
  uint32_t line_number = 0;
  const word_lines_fault fault =
      for_each_word_line(text, size, header, line_number, [&](const std::vector<std::string>& words) {
        // Keeps the reason for the error text below; the false it returns makes the reader stop
        // and report refused_by_caller.
        auto refuse = [&](const std::string& what) {
          why = what;
          return false;
        };
        if (words.size() != 8) return refuse("needs 8 words, has " + std::to_string(words.size()));
        long frames = 0;
        if (!number_in(words[0], 1, pad_script_max_frames, frames)) return refuse("bad frame count");
        pad_script_frame f{};
        if (!buttons_of(words[1], f.buttons)) return refuse("unknown button in \"" + words[1] + "\"");
        long v[6];
        for (int i = 0; i < 4; ++i)
          if (!number_in(words[2 + i], -32768, 32767, v[i])) return refuse("bad stick value");
        for (int i = 4; i < 6; ++i)
          if (!number_in(words[2 + i], 0, 255, v[i])) return refuse("bad trigger value");
        f.left_x = static_cast<int16_t>(v[0]);
        f.left_y = static_cast<int16_t>(v[1]);
        f.right_x = static_cast<int16_t>(v[2]);
        f.right_y = static_cast<int16_t>(v[3]);
        f.left_trigger = static_cast<uint8_t>(v[4]);
        f.right_trigger = static_cast<uint8_t>(v[5]);
        // Checked before the insert, so an oversized run never allocates. A first run of 1048576
        // frames just fits, and one more frame after it is refused.
        if (out.size() + static_cast<size_t>(frames) > pad_script_max_frames)
          return refuse("the script is longer than " + std::to_string(pad_script_max_frames) + " frames");
        out.insert(out.end(), static_cast<size_t>(frames), f);
        return true;
      });
  switch (fault) {
    case word_lines_fault::none: return true;
    case word_lines_fault::zero_byte: why = "holds a zero byte"; break;
    case word_lines_fault::bad_header: why = "does not begin with \"" + std::string(header) + "\""; break;
    case word_lines_fault::no_header:
      why = "empty text";
      line_number = 1;
      break;
    // The callback has already set the reason.
    case word_lines_fault::refused_by_caller: break;
  }
  // Runs from the lines before the bad one are already in the list, so they are dropped here.
  out.clear();
  error = "pad script line " + std::to_string(line_number) + ": " + why;
  return false;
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
