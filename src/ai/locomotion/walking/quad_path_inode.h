#pragma once
// The module (kind 14) that owns an actor's navigation path: the one path
// request the pathed, hybrid and fly gotos compute into. The object lives
// from the module's post-load step to its release and is only ever
// re-computed in between, so a goto may keep the pointer for as long as the
// module stays.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"

struct ai_path;

class quad_path_inode : public info_node {
  MASH_CLASS_GLUE(quad_path_inode, "quad_path_inode", info_node)

 public:
  quad_path_inode() : path(nullptr) {}
  explicit quad_path_inode(mash_in_place_t t) : info_node(t) {}
  // The path is the release step's to free; a module deleted without that
  // step (one added at run time) lets a path it still holds go here.
  ~quad_path_inode() override;

  // A fresh path object made (whatever the loaded word held is dropped).
  void post_unmash() override;
  // The path destroyed and forgotten.
  void release_members() override;
  void set_owner(ai_core* core) override { info_node::set_owner(core); }

  // A request from `start` to `goal` for this module's actor, written into
  // the one path object (no new object). False without one.
  bool request_path(const vector3d& start, const vector3d& goal);

  ai_path* get_path() const { return path; }

  ai_path* path;  // owned; null before post_unmash and after release
};
static_assert(offsetof(quad_path_inode, path) == 48);
static_assert(sizeof(quad_path_inode) == 56);

// The path module of a core; null without one (or for a null core).
quad_path_inode* find_quad_path_module(ai_core* core);

// Binds the class to the class registry (world start-up).
void bind_quad_path_inode_mash_class();
