#pragma once
// The animation logic of an entity the hero's interface asks about (the
// hero himself or his target): its AI core's animation module when that is
// an ALS inode, null otherwise.

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"

class entity_base;

inline als_inode* hero_als_of(entity_base* e) {
  return ai_core_als_of(e != nullptr ? ai_core_of(e) : nullptr);
}
