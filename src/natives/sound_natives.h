#pragma once
// The script functions of the sound layer: events, switches, states and
// game parameters on entities and the global sound objects, the music and
// the microphone, occlusion, region emitters, modulators, banks, and the
// sound responses a script posts, waits for and polls.
//
// Sound responses belong to the script instance that made them (owned kind
// 5, recorded by handle, see sound_response.h): destroying one frees it and
// removes the record; an instance that ends with some still recorded has
// each one that still lives cleared (its end-of-event callback cancelled,
// one already running waited for) and freed.

#include <span>

#include "script/library/script_core_natives.h"

struct script_instance;
struct script_owned_list;

std::span<const script_core_native> sound_natives();

// The release of owned kind 5, and its installation.
void sound_response_release_owned(script_instance* owner, script_owned_list* list);
void install_sound_response_release_hook();
void remove_sound_response_release_hook();
