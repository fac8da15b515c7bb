#pragma once
// The quest natives that reach the front end and the quest giver's spawn:
// quest events, the hero's nearness to the spawned giver, whether a
// conversation or a dialog is up, and the two waits that play a
// conversation and ask the suit-choice dialog.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> conversation_natives();
