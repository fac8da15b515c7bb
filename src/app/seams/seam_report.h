#pragma once
// The open seams: every member of a service table that the game left at its
// default, so that its path passes in tests with fakes and does nothing in
// play. A member whose default is the full game's behaviour is declared so
// beside its default (service_default_declared) and listed apart.
//
// The headless runner takes the report once the world has loaded (the end of
// the first world frame: every area registered, the session and its world
// up) and prints it with --seams; its summary gives the counts.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct seam_line {
  std::string library;
  std::string table;
  std::string member;
  std::string reason;  // a declared member's; empty for an open one
};

// Where a member of a described table stands: something other than its
// default is in force (installed), its default is in force and declared the
// game's (declared), or its default is in force and nobody answers it
// (default: an open seam).
enum class seam_member_state { installed, declared, at_default };

struct seam_member {
  std::string library;
  std::string table;
  std::string member;
  seam_member_state state;
};

struct seam_report {
  // Grouped by library, then table, members in the struct's order.
  std::vector<seam_line> open;
  std::vector<seam_line> declared;
  // Declarations that name no member of a described table.
  std::vector<std::string> problems;
  // Every member of every described table, in the order above.
  std::vector<seam_member> members;
};

// Every described table's members as they stand now.
seam_report seam_report_take();

// "open <library> <table>.<member>" each, "declared <library>
// <table>.<member>: <reason>" each, any problem as "seams: <problem>"; the
// count line is the summary's, printed once, so it is not repeated here.
void seam_report_print(const seam_report& report, FILE* out);
// "member <library> <table>.<member> installed|default|declared" each, after
// a line "seams members: N"; no line begins "open " or "seams: ", so readers
// of the lines above pass over these.
void seam_report_print_members(const seam_report& report, FILE* out);
const char* seam_member_state_name(seam_member_state state);
// "seams: N open, M declared".
void seam_report_count_line(const seam_report& report, char* out, size_t size);

// Takes the report at the end of the first world frame from now on, then
// calls `then` (null: nothing), once. seam_report_taken() gives it after.
void seam_report_watch(void (*then)());
void seam_report_unwatch();
// Null until a watched run has taken the report.
const seam_report* seam_report_taken();
