#pragma once
// The command line: "pack"/"repack" words select pack mode; -fKEY=0|1,
// -iKEY=number and -sKEY=text (with "#" for a space) set development options.

#include <cstdint>

// Longest command line and "-s" token read; longer texts are cut.
constexpr int command_line_buffer_size = 1024;
constexpr int string_option_buffer_size = 256;

void parse_command_line(const char* command_line);

// Whether parse_command_line would act on `word` as one token, whole: a
// pack-mode word or a well-formed -f, -i or -s option that no buffer cuts.
// Any other token the game passes over without a word.
bool command_line_word_recognised(const char* word);

// Where the parsed options go: the development-option setters by default.
// Tests put their own in place; null puts the setters back.
struct command_line_option_setters {
  void (*flag)(const char* key, bool value);
  void (*number)(const char* key, uint32_t value);
  void (*text)(const char* key, const char* text);
};
void set_command_line_option_setters(const command_line_option_setters* setters);
