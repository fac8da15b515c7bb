#pragma once
// A state whose actor lacks a module it needs skips the step that uses it
// and answers as if nothing happened; so that the data fault is seen without
// flooding the log, each state class says so once per run.

// Prints "<state>: the actor has no <module>; the state skips its work" the
// first time that state class reports.
void report_missing_state_module(const char* state_class, const char* module_class);
// Forgets which classes have reported (for tests).
void reset_missing_state_module_reports();
