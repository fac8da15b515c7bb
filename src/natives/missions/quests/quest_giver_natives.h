#pragma once
// The script functions over the quest manager's giver entities
// (world/missions/quests/quest_conversation.h): registering and unregistering
// a giver entity and attaching a conversation to it. Nothing happens while
// the quest manager does not exist or the entity is gone.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> quest_giver_natives();
