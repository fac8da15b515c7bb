// The process-wide job-section counter. A frame pass that hands its work to
// the job queue does so only while no other pass has a section open, and
// keeps its own open for as long as its jobs run; a pass that finds one open
// does its work inline instead, so passes never wait on each other's jobs.
#pragma once

#include <cstdint>

// True when no job section is open.
bool jq_no_section_open();
// Opens and closes a section; they nest.
void jq_open_section();
void jq_close_section();
