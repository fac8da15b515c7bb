#pragma once
// What the mission manager did over a run, for the headless run's summary:
//
//   missions: states 0 1 2 3 4 13 14 4 7 8 1, 1 completion, act index 1, clock 00:00:00, 0 on the map,
//   1 start point
//
// "states" lists the manager's states in the order it entered them, each
// change once (the first 32); "completions" adds up gv_missions, the
// successful ends per mission; the act index is the act whose pack is in;
// the clock is the game clock at the end; "on the map" counts the missions
// offered there, "start points" those that start when the hero walks in.
// A run in which the failure dialog's retry was taken adds
// "; 1 retry, the hero at full hit points after 1": the retries, and those
// after which the next world frame found the hero alive at his maximum hit
// points.

#include <cstddef>

// Called once a world frame.
void mission_report_sample();
void mission_report_reset();
// The summary line (no newline) into out; the characters written.
int mission_report_line(char* out, size_t size);
