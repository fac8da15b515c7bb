#pragma once
// What the quests ask of the game above the world: the hero (where he
// stands, whether he is on the ground, his experience and his named
// values), the HUD (the message box, the objective text, the button
// prompts), the conversation menu, the giver's sphere trigger and the
// controller's SQUARE_PRESSED, the localised texts, the streaming and the
// save system (the changed mark and the autosave), the script's game
// variables and the front end's black screen.

#include <cstdint>

// The link's own counts and the conversations it plays, started afresh and
// released at shut-down; the answers are filled into the missions' game
// table, which the mission link installs.
void install_quest_services();
void remove_quest_services();
struct mission_game_services;
void quest_answers(mission_game_services& q);

// The one sink of the quest events the hero, the damage path, the rewards,
// the combos and the explosions report (interfaces/base/quest_event_sink.h),
// installed and reset whole with the quest services above.
void install_quest_event_sink();
void remove_quest_event_sink();

// What the quests did in the game since start-up, for the headless summary.
struct quest_link_counts {
  uint32_t givers;         // giver entities that took a sphere trigger
  uint32_t conversations;  // conversations the menu opened
  uint32_t rewards;        // experience rewards handed to the hero (one a frame)
};
quest_link_counts quest_link_counts_get();
