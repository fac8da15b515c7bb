/*
 * Builds the one quest_progression on the first call to instance() and hands out that object from
 * then on.
 */
#include "world/missions/quests/quest_progression.h"

quest_progression& quest_progression::instance() {
  static quest_progression p;
  return p;
}
