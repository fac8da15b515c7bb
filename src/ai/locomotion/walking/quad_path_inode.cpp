/*
 * Creates an actor's path object after load, recomputes it in place for each request and frees it
 * on release or destruction.
 */
#include "ai/locomotion/walking/quad_path_inode.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/ai_path.h"
#include "entity/actor/actor.h"

namespace {
constexpr uint32_t quad_path_module_kind = 14;
}  // namespace

quad_path_inode::~quad_path_inode() { delete path; }

void quad_path_inode::post_unmash() {
  info_node::post_unmash();
  // The word as loaded is not a pointer of ours: forgotten, never freed.
  path = nullptr;
  path = new ai_path();
}

void quad_path_inode::release_members() {
  delete path;
  // The destructor deletes this pointer too; null makes that second delete do nothing.
  path = nullptr;
  info_node::release_members();
}

bool quad_path_inode::request_path(const vector3d& start, const vector3d& goal) {
  if (path == nullptr) return false;
  const actor* a = get_actor();
  // Without an actor the search still runs, with handle 0.
  return compute_path(*path, a != nullptr ? a->handle : 0, start, goal, 0, 0);
}

quad_path_inode* find_quad_path_module(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(quad_path_module_kind) : nullptr;
  // The lookup goes by kind number alone, so the class is checked before the unchecked downcast; a
  // module of another class gives null.
  return module != nullptr && module->is_a(quad_path_inode::mash_class_hash) ? static_cast<quad_path_inode*>(module)
                                                                              : nullptr;
}

void bind_quad_path_inode_mash_class() { mash_bind_class<quad_path_inode>(); }
