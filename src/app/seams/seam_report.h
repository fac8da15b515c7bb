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

struct seam_report {
  // Grouped by library, then table, members in the struct's order.
  std::vector<seam_line> open;
  std::vector<seam_line> declared;
  // Declarations that name no member of a described table.
  std::vector<std::string> problems;
};

// Every described table's members as they stand now.
seam_report seam_report_take();

// "open <library> <table>.<member>" each, "declared <library>
// <table>.<member>: <reason>" each, any problem as "seams: <problem>"; the
// count line is the summary's, printed once, so it is not repeated here.
void seam_report_print(const seam_report& report, FILE* out);
// "seams: N open, M declared".
void seam_report_count_line(const seam_report& report, char* out, size_t size);

// Takes the report at the end of the first world frame from now on, then
// calls `then` (null: nothing), once. seam_report_taken() gives it after.
void seam_report_watch(void (*then)());
void seam_report_unwatch();
// Null until a watched run has taken the report.
const seam_report* seam_report_taken();
