#pragma once
// The script machine's side of the event registry's script callbacks
// (entity/events/event_callback.h): a callback's argument block sized and
// reference-counted by its function, the instance's death notice, and the
// thread a delivery starts, with the callback's own arguments first and then
// the parameters that the event carries (script_event_parameters).
//
// Installed once at start-up, before the first callback is added; a thread
// made by a delivery runs with its instance's other threads in the script
// manager's passes.

// Installs the services in entity's script_callbacks table.
void install_script_callback_services();
// Puts the entity area's defaults back (shut-down, tests).
void reset_script_callback_services();
