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

struct actor_script_services;

// Sets the script callbacks' members of the entity model's script table,
// which install_actor_script_services installs.
void script_callback_answers(actor_script_services& s);
