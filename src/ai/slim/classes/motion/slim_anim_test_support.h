// Test support for the animation commands and senses: an AI actor whose core
// holds an ALS module and whose actor holds a logic system with a scripted
// base layer and one scripted further layer.
#pragma once

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"

namespace slim_anim_test {

inline uint32_t h(const char* text) { return compute_string_hash(text); }

// The owner itself and its attack target slot.
inline constexpr uint32_t self = static_cast<uint32_t>(-2);
inline constexpr uint32_t attack = 2;

struct animated_actor {
  explicit animated_actor(const char* name, uint32_t layer_id = 3) : s(name), als(layer_id) {
    inode = static_cast<als_inode*>(s.a.core->add_inode(new als_inode()));
    inode->system = &als.system;
    holder.object = &als.system;
    s.a.ensure_extension()->als = &holder;
  }
  ~animated_actor() {
    s.a.extension->als = nullptr;
    inode->system = nullptr;
  }
  animated_actor(const animated_actor&) = delete;
  animated_actor& operator=(const animated_actor&) = delete;

  slim::slim_actor_controller* controller() { return s.main.get(); }
  ai_basic_inode* node() { return s.basic; }

  slim_test::slim_actor s;
  als_stand_in::scripted_system als;
  als_holder holder{};
  als_inode* inode = nullptr;
};

class anim_world : public slim_test::slim_world {
 protected:
  void SetUp() override {
    slim_test::slim_world::SetUp();
    bind_als_inode_mash_class();
  }
};

}  // namespace slim_anim_test
