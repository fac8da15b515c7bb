// Test control of the `TWL` stand-in: choose the storage, seed and read it,
// make Init fail, read what was shown, launched and terminated.
#pragma once

#include <string>
#include <vector>

// Memory only, defaults (title "Ruvade", language "en", Init 13, no numbers
// or texts, no user folder), records cleared, TerminateProcess returning.
void twl_control_reset();
// Reads this file (missing = defaults) and writes numbers through to it.
void twl_control_use_file(const std::string& path);
// Reads the current file again, as the next run of the program would.
void twl_control_reload();
std::string twl_control_config_path();
// Keeps SetConfigNumber in memory even when a file is in use.
void twl_control_keep_in_memory(bool keep);
// Writes the current store to `path` (a seed for a later run). False on error.
bool twl_control_save(const std::string& path);

// Non-zero: Init answers this instead of the stored result.
void twl_control_set_init_result(int result);
void twl_control_set_title(const std::string& utf8);
void twl_control_set_language(const std::string& code);
void twl_control_set_string(const std::string& name, const std::string& utf8);
void twl_control_set_number(const std::string& name, float value);  // memory only
bool twl_control_number(const std::string& name, float* value);
void twl_control_set_user_folder(const std::string& host_path);

std::vector<int> twl_control_error_messages();
std::vector<std::string> twl_control_launched_modules();
std::vector<int> twl_control_terminations();
// Whether TerminateProcess from a thread other than the main one ends the
// process (default: yes, except under tests).
void twl_control_set_terminate_exits(bool exits);
