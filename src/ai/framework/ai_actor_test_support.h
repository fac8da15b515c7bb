#pragma once
// An actor with a real AI core of its own, for tests of the code that
// reaches an actor's AI: the core hangs off the actor's AI holder, as the
// game's actors keep theirs, and goes with the actor.

#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"

namespace ai_test {

class ai_actor : public actor {
 public:
  // The core keeps its own default team.
  explicit ai_actor(const char* name) : actor(string_hash(name), 0), core(new ai_core()) {
    holder.core = core;
    ai_holder = &holder;
  }
  ai_actor(const char* name, uint32_t team) : ai_actor(name) { core->team = team; }
  ~ai_actor() override {
    ai_holder = nullptr;
    delete core;
  }
  ai_actor(const ai_actor&) = delete;
  ai_actor& operator=(const ai_actor&) = delete;

  ::ai_holder holder{};
  ai_core* core;
};

}  // namespace ai_test
