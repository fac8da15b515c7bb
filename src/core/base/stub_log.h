#pragma once
// Entry points of subsystems that are not built yet record each call in the
// "engine" channel of the call log, so the orders the frame and the session
// keep can be read back while the subsystems themselves are still to come.
// Time steps are written with "%.9g", which gives a float back exactly.

#include <string>

// The text stub_call writes for a time step.
std::string stub_arg(float seconds);

void stub_call(const char* name);
void stub_call(const char* name, float seconds);
void stub_call(const char* name, const std::string& args);
