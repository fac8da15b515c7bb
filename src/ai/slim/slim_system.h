#pragma once
// The behaviour-script system's process-wide state.
//
// TODO(ai): the behaviour machines, the parser and the system singleton.

// Releases the behaviour system's statics when the app is destroyed.
void slim_system_term();
