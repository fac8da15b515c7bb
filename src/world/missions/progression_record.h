#pragma once
// The game's progress through the story as one number, read by the mission
// scripts: one record for the whole run, made before anything reads it.

#include <cstdint>

struct progression_record {
  uint32_t words[2] = {0, 0};
  int32_t index = -1;
  float level = 0.0f;
};

inline progression_record& app_progression_record() {
  static progression_record record;
  return record;
}
