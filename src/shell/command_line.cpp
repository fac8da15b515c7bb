#include "shell/command_line.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/base/process_flags.h"
#include "core/options/development_option.h"
#include "core/strings/text_utils.h"

namespace {

const command_line_option_setters default_setters = {set_option_flag, set_option_number, set_option_text};
command_line_option_setters setters = default_setters;

bool begins_with(const char* token, const char* prefix) {
  return strncasecmp(token, prefix, strlen(prefix)) == 0;
}

// Splits "-xKEY=VALUE" in place: the key from character 2 up to the first
// "=", the value after it. False when there is no "=".
bool split_option(char* token, char** key, char** value) {
  char* equals = strchr(token + 2, '=');
  if (equals == nullptr) return false;
  *equals = '\0';
  *key = token + 2;
  *value = equals + 1;
  return true;
}

// Reads one token; with apply false it only tells whether the token would
// set something, so that the runner can refuse a word the game would drop.
bool read_token(char* token, bool apply) {
  if (begins_with(token, "pack") || begins_with(token, "repack")) {
    if (apply) pack_mode = true;
    return true;
  }
  if (strlen(token) <= 2) return false;
  char* key = nullptr;
  char* value = nullptr;
  if (begins_with(token, "-f")) {
    if (!split_option(token, &key, &value)) return false;
    if (key[0] == '\0' || strlen(value) != 1) return false;
    if (value[0] != '1' && value[0] != '0') return false;
    if (apply) setters.flag(key, value[0] == '1');
    return true;
  }
  if (begins_with(token, "-i")) {
    if (!split_option(token, &key, &value)) return false;
    if (key[0] == '\0' || value[0] == '\0') return false;
    if (apply) setters.number(key, static_cast<uint32_t>(atoi(value)));
    return true;
  }
  if (begins_with(token, "-s")) {
    // A string value may carry spaces written as "#"; the copy is bounded,
    // so a longer token is cut.
    char text[string_option_buffer_size];
    copy_text(text, sizeof(text), token);
    for (char* c = text; *c != '\0'; ++c)
      if (*c == '#') *c = ' ';
    if (!split_option(text, &key, &value)) return false;
    if (key[0] == '\0' || value[0] == '\0') return false;
    if (apply) setters.text(key, value);
    return true;
  }
  return false;
}

void parse_token(char* token) { read_token(token, true); }

}  // namespace

void set_command_line_option_setters(const command_line_option_setters* replacement) {
  setters = replacement != nullptr ? *replacement : default_setters;
}

void parse_command_line(const char* command_line) {
  char buffer[command_line_buffer_size];
  copy_text(buffer, sizeof(buffer), command_line);
  char* cursor = buffer;
  while (*cursor != '\0') {
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0') break;
    char* token = cursor;
    while (*cursor != '\0' && *cursor != ' ') ++cursor;
    if (*cursor == ' ') *cursor++ = '\0';
    parse_token(token);
  }
}

bool command_line_word_recognised(const char* word) {
  if (word == nullptr || word[0] == '\0' || strchr(word, ' ') != nullptr) return false;
  const size_t length = strlen(word);
  // A word the game's buffers would cut is not read as written.
  if (length >= static_cast<size_t>(command_line_buffer_size)) return false;
  if (begins_with(word, "-s") && length >= static_cast<size_t>(string_option_buffer_size)) return false;
  char token[command_line_buffer_size];
  copy_text(token, sizeof(token), word);
  return read_token(token, false);
}
