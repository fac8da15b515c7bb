#include "ai/locomotion/walking/quad_path_inode.h"

#include <gtest/gtest.h>

#include <new>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/pathfinding/ai_path.h"

namespace {

TEST(QuadPathModule, OwnsOnePathFromSetUpToRelease) {
  quad_path_inode m;
  EXPECT_EQ(m.get_path(), nullptr);
  EXPECT_FALSE(m.request_path(vector3d(0, 0, 0), vector3d(1, 0, 0))) << "no path object before set-up";

  m.post_unmash();
  ai_path* path = m.get_path();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->status, ai_path_status_ok);

  // Every request goes into the same object; the second overwrites the
  // first. No navigation data is loaded here, so both fail (no start
  // region) but keep their ends.
  EXPECT_FALSE(m.request_path(vector3d(0, 0, 0), vector3d(10, 0, 0)));
  EXPECT_FALSE(m.request_path(vector3d(1, 2, 3), vector3d(-4, 0, 7)));
  EXPECT_EQ(m.get_path(), path);
  EXPECT_EQ(path->start_point.x, 1.0f);
  EXPECT_EQ(path->goal.x, -4.0f);
  EXPECT_EQ(path->goal.z, 7.0f);
  EXPECT_EQ(path->owner, 0u) << "no actor: a bare request";

  m.release_members();
  EXPECT_EQ(m.get_path(), nullptr);
  m.release_members();  // a second release finds nothing to free
  EXPECT_EQ(m.get_path(), nullptr);
}

TEST(QuadPathModule, SetUpIgnoresTheLoadedWord) {
  // A loaded module's word is whatever the pack held: set-up must not free it.
  alignas(8) unsigned char bytes[sizeof(quad_path_inode)] = {};
  quad_path_inode* m = new (bytes) quad_path_inode();
  m->path = reinterpret_cast<ai_path*>(0x5A5A5A58);
  m->post_unmash();
  ASSERT_NE(m->get_path(), reinterpret_cast<ai_path*>(0x5A5A5A58));
  EXPECT_NE(m->get_path(), nullptr);
  m->release_members();
  m->~quad_path_inode();
}

TEST(QuadPathModule, AModuleDeletedWithoutReleaseLetsItsPathGo) {
  // A module added at run time is deleted by its core, never released; the
  // sanitizer build reports the path if the destructor keeps it.
  auto* m = new quad_path_inode();
  m->post_unmash();
  ASSERT_NE(m->get_path(), nullptr);
  delete m;
}

TEST(QuadPathModule, TheCoreFindsItByKind) {
  EXPECT_EQ(kind_from_class_hash(quad_path_inode::mash_class_hash), 14u);
  ai_core core;
  EXPECT_EQ(find_quad_path_module(&core), nullptr);
  EXPECT_EQ(find_quad_path_module(nullptr), nullptr);
  auto* m = new quad_path_inode();
  ASSERT_EQ(core.add_inode(m), m);
  EXPECT_EQ(find_quad_path_module(&core), m);
  EXPECT_FALSE(m->registers_for_pass(0)) << "no frame passes";
  EXPECT_FALSE(m->wants_frame(0));
}

}  // namespace
