#pragma once
// The quest progression object: one per process, holding the flag that
// asks for the quests' progression to be brought up to date. Scripts raise
// it (slf__update_progression__t).
// TODO(world): what reads the flag, and when it is lowered, is not known;
// the flag stays raised once asked for.

#include <cstdint>

class quest_progression {
 public:
  static quest_progression& instance();
  void request_update() { update_requested = 1; }
  uint8_t update_requested = 0;
};
