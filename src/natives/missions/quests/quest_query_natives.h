#pragma once
// The natives that ask the quest manager about its quests: how many are on
// offer or completed and which, who gives a quest and where that giver
// stands, and the conversation attached to a giver's entity. Without a
// quest manager each answers 0, the empty text or the origin.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> quest_query_natives();
