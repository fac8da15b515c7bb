#pragma once
// The command line: "pack"/"repack" words select pack mode; -fKEY=0|1,
// -iKEY=number and -sKEY=text (with "#" for a space) set development options.

#include <cstdint>

// Longest command line and "-s" token read; longer texts are cut.
constexpr int command_line_buffer_size = 1024;
constexpr int string_option_buffer_size = 256;

void parse_command_line(const char* command_line);

// Where the parsed options go: the development-option setters by default.
// Tests put their own in place; null puts the setters back.
struct command_line_option_setters {
  void (*flag)(const char* key, bool value);
  void (*number)(const char* key, uint32_t value);
  void (*text)(const char* key, const char* text);
};
void set_command_line_option_setters(const command_line_option_setters* setters);
