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

void parse_token(char* token) {
  if (begins_with(token, "pack") || begins_with(token, "repack")) {
    pack_mode = true;
    return;
  }
  if (strlen(token) <= 2) return;
  char* key = nullptr;
  char* value = nullptr;
  if (begins_with(token, "-f")) {
    if (!split_option(token, &key, &value)) return;
    if (key[0] == '\0' || strlen(value) != 1) return;
    if (value[0] == '1')
      setters.flag(key, true);
    else if (value[0] == '0')
      setters.flag(key, false);
  } else if (begins_with(token, "-i")) {
    if (!split_option(token, &key, &value)) return;
    if (key[0] == '\0' || value[0] == '\0') return;
    setters.number(key, static_cast<uint32_t>(atoi(value)));
  } else if (begins_with(token, "-s")) {
    // A string value may carry spaces written as "#"; the copy is bounded,
    // so a longer token is cut.
    char text[string_option_buffer_size];
    copy_text(text, sizeof(text), token);
    for (char* c = text; *c != '\0'; ++c)
      if (*c == '#') *c = ' ';
    if (!split_option(text, &key, &value)) return;
    if (key[0] == '\0' || value[0] == '\0') return;
    setters.text(key, value);
  }
}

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
