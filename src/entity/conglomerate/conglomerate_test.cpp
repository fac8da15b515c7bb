#include "entity/conglomerate/conglomerate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/actor/actor_services.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace {

namespace layout = conglomerate_image_layout;
static_assert(layout::conglomerate_size == sizeof(conglomerate));
static_assert(entity_image_layout::actor_size == sizeof(actor));
static_assert(layout::bone_size == sizeof(bone_record));
static_assert(layout::member_local_index_offset == offsetof(entity_base, member_index));

constexpr uint16_t end = bone_link_end;
constexpr uint32_t own = 5000;

// Members 150 and 200 (two), bones 100, 200, 300 (member indices 2 to 4):
// bone 100 the root with children 200 and 300. The member 200 shares its
// name with a bone. Member 150 hangs under the conglomerate, member 200
// under bone 300.
conglomerate_image_contents building() {
  conglomerate_image_contents c;
  c.base.id = own;
  c.base.flags = entity_base::flag_visible;
  c.base.position[0] = 10;
  for (uint32_t id : {150u, 200u}) {
    conglomerate_image_member m;
    m.contents.id = id;
    m.contents.flags = entity_base::flag_visible;
    m.local_index = id == 150 ? 1 : 0;
    c.members.push_back(m);
  }
  c.member_world = {image_matrix_at(0, 0, 0), image_matrix_at(0, 0, 0)};
  c.member_local = {image_matrix_at(0, 1, 0), image_matrix_at(2, 0, 0)};
  c.has_parents = true;
  c.parents = {255, 4};
  c.bone_matrices = {image_matrix_at(0, 5, 0), image_matrix_at(1, 5, 0), image_matrix_at(0, 5, 1)};
  c.has_skeleton = true;
  c.bones = {{100, 0, 0, 2, -1, 3, end}, {200, 1, 0, 3, 2, end, 4}, {300, 2, 0, 4, 2, end, end}};
  c.target_bones = {4};
  return c;
}

bool same(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class Conglomerate : public entity_test::world_fixture {
 protected:
  conglomerate* load(const conglomerate_image_contents& c) {
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
    entity_base* e = create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr,
                                              nullptr, 0);
    return as_conglomerate(e);
  }
  std::unique_ptr<fixture_buffer> image_;
};

TEST_F(Conglomerate, NamesResolveBonesFirstThenMembersThenItself) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_flavor(), 9u);
  EXPECT_EQ(c->member_count(), 2u);
  EXPECT_EQ(c->bone_count(), 3u);
  EXPECT_EQ(c->find_member_index(150), 0);
  EXPECT_EQ(c->find_member_index(100), 2);
  EXPECT_EQ(c->find_member_index(200), 3);  // the bone, not the member of that name
  EXPECT_EQ(c->find_member_index(300), 4);
  EXPECT_EQ(c->find_member_index(own), -1);
  EXPECT_EQ(c->find_member_index(999), -2);
  EXPECT_EQ(c->get_member(-1), c);
  EXPECT_EQ(c->get_member(0)->id, 150u);
  EXPECT_EQ(c->get_member(2), nullptr);  // a bone has no member entity
  for (int16_t bad : {-2, -3, 5, 0x7FFF}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(c->get_member(bad), nullptr);
    EXPECT_EQ(c->get_member_entity(bad), nullptr);
    EXPECT_EQ(*c->get_member_name(bad), 0u);
    EXPECT_EQ(c->get_member_parent_index(bad), -2);
    vector3d p;
    EXPECT_FALSE(c->get_member_abs_position(bad, p));
  }
  EXPECT_EQ(*c->get_member_name(-1), own);
  EXPECT_EQ(*c->get_member_name(4), 300u);
  EXPECT_EQ(c->get_member_parent_index(0), -1);
  EXPECT_EQ(c->get_member_parent_index(1), 4);
  EXPECT_EQ(c->get_member_parent_index(3), 2);
  EXPECT_EQ(c->get_member_parent_index(2), -1);
  EXPECT_TRUE(c->has_member(200));
  EXPECT_FALSE(c->has_member(100));
  EXPECT_EQ(c->get_member_by_name(150), c->get_member(0));
  EXPECT_EQ(c->get_member_by_name(300), nullptr);
  EXPECT_EQ(c->get_member_by_name(own), c);
  c->release_members();
}

// The member records by 16-bit index: members and the conglomerate itself
// have none here, bones theirs up to the last, nothing past it or at
// indices that read negative.
TEST_F(Conglomerate, MemberRecordsAreTheBonesPastTheMembers) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  struct row {
    uint16_t index;
    uint32_t bone_name;  // 0: no record
  } rows[] = {{0xFFFF, 0}, {0, 0}, {1, 0}, {2, 100}, {3, 200}, {4, 300}, {5, 0}, {0x8000, 0}, {0xFFFE, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    const bone_record* b = conglomerate_member_record(c, r.index);
    EXPECT_EQ(b != nullptr ? b->name : 0u, r.bone_name);
  }
  EXPECT_EQ(conglomerate_member_record(nullptr, 2), nullptr);
  c->release_members();
}

// The by-name accessors answer what the index accessors answer for the
// index the name resolves to: a member, a bone (the last index too), the
// conglomerate's own name and an absent name. Linking takes members and
// bones only: not the own name, and nothing on an entity that is not a
// conglomerate.
TEST_F(Conglomerate, ByNameAccessorsFollowTheResolvedIndexAndLinkingTakesMembersAndBones) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  struct row {
    uint32_t name;
    bool links;
  };
  for (const row& r : {row{150, true}, row{100, true}, row{300, true}, row{own, false}, row{999, false}}) {
    SCOPED_TRACE(r.name);
    const int16_t index = c->find_member_index(r.name);
    vector3d by_name(-7, -7, -7), by_index(-7, -7, -7);
    EXPECT_EQ(c->get_member_abs_position_by_name(r.name, by_name), c->get_member_abs_position(index, by_index));
    EXPECT_TRUE(same(by_name, by_index));
    matrix4x4 po_name, po_index;
    po_set_identity(po_name);
    po_set_identity(po_index);
    EXPECT_EQ(c->get_member_abs_po_by_name(r.name, po_name), c->get_member_abs_po(index, po_index));
    EXPECT_TRUE(same(po_position(po_name), po_position(po_index)));
    EXPECT_EQ(c->get_member_entity_by_name(r.name), c->get_member_entity(index));
    EXPECT_EQ(c->has_member_for_linking(r.name), r.links);
  }
  // A bone answers its link entity, a member itself, an absent name nothing.
  ASSERT_NE(c->get_member_entity_by_name(300), nullptr);
  EXPECT_EQ(c->get_member_entity_by_name(300)->id, 300u);
  EXPECT_EQ(c->get_member_entity_by_name(150), c->get_member(0));
  EXPECT_EQ(c->get_member_entity_by_name(999), nullptr);
  vector3d p;
  EXPECT_FALSE(c->get_member_abs_position_by_name(999, p));

  ASSERT_NE(c->get_member(0), nullptr);
  ASSERT_TRUE(c->get_member(0)->is_entity());
  entity* member = static_cast<entity*>(c->get_member(0));
  EXPECT_FALSE(member->has_member_for_linking(150));
  EXPECT_FALSE(member->has_member_for_linking(300));
  c->release_members();
}

TEST_F(Conglomerate, BoneLinkEntitiesAreMadeOnceAndKeptSorted) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  // Member 200 hangs under bone 300, so loading made that link already.
  ASSERT_NE(c->bone_links, nullptr);
  entity_base* head = c->get_member_entity(4);
  entity_base* root = c->get_member_entity(2);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(c->get_member_entity(4), head);
  EXPECT_EQ(c->get_member_entity(2), root);
  EXPECT_EQ(root->id, 100u);
  EXPECT_EQ(root->parent, c);
  EXPECT_TRUE(std::is_sorted(c->bone_links->begin(), c->bone_links->end(),
                             [](const entity_base* a, const entity_base* b) { return a->id < b->id; }));
  EXPECT_EQ(c->bone_links->size(), 2u);
  c->release_members();
}

TEST_F(Conglomerate, MembersArePlacedFromTheirTablesAndLinked) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  entity_base* lamp = c->get_member(0);
  entity_base* leaf = c->get_member(1);
  EXPECT_EQ(lamp->world_po, &c->member_world.data[0]);
  EXPECT_EQ(lamp->local_po, &c->member_local.data[1]);
  EXPECT_EQ(leaf->local_po, &c->member_local.data[0]);
  EXPECT_EQ(lamp->parent, c);
  EXPECT_EQ(leaf->parent, c->get_member_entity(4));
  EXPECT_EQ(lamp->get_conglom_owner(), c);
  // World po = local po under the parent: the conglomerate stands at x 10,
  // bone 300 at (0, 5, 1) in it; member 150 takes local matrix 1, (2, 0, 0),
  // member 200 local matrix 0, (0, 1, 0).
  vector3d p;
  ASSERT_TRUE(c->get_member_abs_position(0, p));
  EXPECT_PRED2(same, p, vector3d(12, 0, 0));
  ASSERT_TRUE(c->get_member_abs_position(1, p));
  EXPECT_PRED2(same, p, vector3d(10, 6, 1));
  ASSERT_TRUE(c->get_member_abs_position(4, p));
  EXPECT_PRED2(same, p, vector3d(10, 5, 1));
  ASSERT_TRUE(c->get_member_rel_position(3, p));
  EXPECT_PRED2(same, p, vector3d(1, 0, 0));  // bone 200 in the root bone's frame
  ASSERT_TRUE(c->get_member_abs_position(-1, p));
  EXPECT_PRED2(same, p, vector3d(10, 0, 0));
  c->release_members();
}

TEST_F(Conglomerate, PlacingABoneCarriesItsSubtreeAndTheLinksFollow) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  entity_base* head = c->get_member_entity(4);
  matrix4x4 target;
  matrix4x4_translation(target, vector3d(10, 8, 0));
  ASSERT_TRUE(c->set_member_abs_po(2, target));
  vector3d p;
  ASSERT_TRUE(c->get_member_abs_position(3, p));
  EXPECT_PRED2(same, p, vector3d(11, 8, 0));
  ASSERT_TRUE(c->get_member_abs_position(4, p));
  EXPECT_PRED2(same, p, vector3d(10, 8, 1));
  EXPECT_PRED2(same, po_position(*head->world_po), vector3d(10, 8, 1));

  ASSERT_TRUE(c->set_member_abs_position(4, vector3d(10, 8, 3)));
  ASSERT_TRUE(c->get_member_abs_position(4, p));
  EXPECT_PRED2(same, p, vector3d(10, 8, 3));
  ASSERT_TRUE(c->get_member_abs_position(3, p));
  EXPECT_PRED2(same, p, vector3d(11, 8, 0));  // a sibling stays
  EXPECT_FALSE(c->set_member_abs_position(5, vector3d(0, 0, 0)));
  // Index 0xffff is the conglomerate itself: it moves, its members with it.
  ASSERT_TRUE(c->get_member_abs_position(0, p));
  const vector3d member_before = p;
  ASSERT_TRUE(c->set_member_abs_position(static_cast<int16_t>(0xffff), vector3d(20, 0, 0)));
  EXPECT_PRED2(same, po_position(*c->world_po), vector3d(20, 0, 0));
  ASSERT_TRUE(c->get_member_abs_position(0, p));
  EXPECT_PRED2(same, p, vector3d(member_before.x + 10, member_before.y, member_before.z));
  c->release_members();
}

// Bones edited in place, then the refresh: the bone link and the member hung
// under bone 300 follow; a name that is no member sets nothing.
TEST_F(Conglomerate, MembersFollowBonesEditedInPlaceAndBonesArePlacedByName) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  entity_base* link = c->get_member_entity(4);
  entity_base* member = c->get_member(1);
  c->bone_matrices.data[2].m[3][1] = 9.0f;
  c->refresh_member_transforms();
  EXPECT_PRED2(same, po_position(*link->world_po), vector3d(10, 9, 1));
  EXPECT_PRED2(same, po_position(*member->world_po), vector3d(10, 10, 1));

  matrix4x4 target;
  matrix4x4_translation(target, vector3d(10, 8, 0));
  ASSERT_TRUE(c->set_member_abs_po_by_name(100, target));
  vector3d p;
  ASSERT_TRUE(c->get_member_abs_position(3, p));
  EXPECT_PRED2(same, p, vector3d(11, 8, 0));
  EXPECT_FALSE(c->set_member_abs_po_by_name(999, target));
  c->release_members();
}

TEST_F(Conglomerate, NearestBoneKeepsTheEarlierOnATieAndCanKeepToTargets) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->find_nearest_bone(10, 5, 0, false)->id, 100u);
  EXPECT_EQ(c->find_nearest_bone(10, 5, 0, true)->id, 300u);
  EXPECT_EQ(c->find_nearest_bone(10.5f, 5, 0, false)->id, 100u);  // 100 and 200 at the same distance
  c->release_members();
}

TEST_F(Conglomerate, DefaultLocalsCoverOnlyWhatBothTablesHold) {
  for (size_t defaults : {1u, 3u}) {
    SCOPED_TRACE(defaults);
    conglomerate_image_contents image = building();
    image.has_default_locals = true;
    image.default_locals.assign(defaults, image_matrix_at(7, 7, 7));
    conglomerate* c = load(image);
    ASSERT_NE(c, nullptr);
    EXPECT_PRED2(same, po_position(c->member_local.data[0]), vector3d(7, 7, 7));
    EXPECT_PRED2(same, po_position(c->member_local.data[1]), defaults == 1 ? vector3d(2, 0, 0) : vector3d(7, 7, 7));
    c->release_members();
  }
}

TEST_F(Conglomerate, EveryBadIndexIsRefusedAtLoad) {
  struct bad_case {
    const char* what;
    void (*damage)(conglomerate_image_contents&);
  };
  const bad_case cases[] = {
      {"bone parent past the bones", [](conglomerate_image_contents& c) { c.bones[1].parent = 9; }},
      {"bone first child past the bones", [](conglomerate_image_contents& c) { c.bones[2].first_child = 5; }},
      {"bone sibling past the bones", [](conglomerate_image_contents& c) { c.bones[1].next_sibling = 1; }},
      {"bone matrix past the matrices", [](conglomerate_image_contents& c) { c.bones[2].matrix = 3; }},
      {"bone children in a ring", [](conglomerate_image_contents& c) { c.bones[2].first_child = 2; }},
      {"member local matrix past the table", [](conglomerate_image_contents& c) { c.members[0].local_index = 2; }},
      {"member parent past the bones", [](conglomerate_image_contents& c) { c.parents[0] = 5; }},
      {"member parents in a ring", [](conglomerate_image_contents& c) { c.parents = {1, 0}; }},
      {"fewer world matrices than members", [](conglomerate_image_contents& c) { c.member_world.pop_back(); }},
  };
  for (const bad_case& bad : cases) {
    SCOPED_TRACE(bad.what);
    debug_capture capture;
    conglomerate_image_contents image = building();
    bad.damage(image);
    EXPECT_EQ(load(image), nullptr);
    EXPECT_TRUE(capture.contains("conglomerate")) << debug_capture::text();
  }
}

// A member's stored flags may claim its bytes are a heap copy of its own;
// they lie in the conglomerate's image, so releasing it must not free them.
TEST_F(Conglomerate, AMemberNeverFreesTheConglomeratesBytesWhateverItsStoredFlagsSay) {
  conglomerate_image_contents image = building();
  image.members[0].contents.flags2 |= entity_base::flags2_image_heap_copy;
  conglomerate* c = load(image);
  ASSERT_NE(c, nullptr);
  for (uint32_t i = 0; i < c->members.count; ++i) {
    EXPECT_EQ(c->members.data[i]->flags2 & entity_base::flags2_image_heap_copy, 0u);
    EXPECT_NE(c->members.data[i]->flags2 & entity_base::flags2_image_not_owned, 0u);
  }
  c->release_members();  // an interior free would abort here
}

}  // namespace

namespace {

TEST_F(Conglomerate, IsWalkableItselfOrThroughAnyWalkableMember) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->is_mesh_collider());
  // A member that collides as a walkable surface (any geometry will do).
  int geometry_stand_in = 0;
  actor walker(string_hash("walker"), 0);
  walker.colgeom = reinterpret_cast<collision_geometry*>(&geometry_stand_in);
  walker.flags |= entity_base::flag_collisions | entity_base::flag_mesh_collider;
  entity_base* kept = c->members.data[1];
  c->members.data[1] = &walker;
  EXPECT_TRUE(c->is_mesh_collider());
  walker.flags &= ~entity_base::flag_mesh_collider;
  EXPECT_FALSE(c->is_mesh_collider());
  // Its own flags without geometry of its own are not enough.
  c->flags |= entity_base::flag_collisions | entity_base::flag_mesh_collider;
  EXPECT_FALSE(c->is_mesh_collider());
  c->members.data[1] = kept;
  walker.colgeom = nullptr;
  c->release_members();
}

// A member shown or hidden, or the conglomerate suspended, drops the cached
// is-shown answer (it is worked out again) and marks the bound radius stale.
TEST_F(Conglomerate, AVisibilityChangeOfAMemberOrOfItselfMarksItForAVisualRefresh) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  auto truth = [c] {
    const uint32_t kept = c->conglomerate_flags;
    c->conglomerate_flags &= ~conglomerate::cflag_shown_cached;
    const bool shown = c->is_shown();
    c->conglomerate_flags = kept;
    return shown;
  };
  // A cached answer that is wrong, and a bound radius taken as current.
  auto settle = [&] {
    c->conglomerate_flags |= conglomerate::cflag_shown_cached;
    if (truth())
      c->conglomerate_flags &= ~conglomerate::cflag_shown_value;
    else
      c->conglomerate_flags |= conglomerate::cflag_shown_value;
    c->conglomerate_flags &= ~conglomerate::cflag_bound_stale;
  };
  entity_base* member = c->members.data[0];
  ASSERT_TRUE(member->is_entity());
  settle();
  member->set_visible(false, true);
  EXPECT_NE(c->conglomerate_flags & conglomerate::cflag_bound_stale, 0u);
  EXPECT_EQ(c->is_shown(), truth());
  settle();
  c->set_suspended(true);
  EXPECT_NE(c->conglomerate_flags & conglomerate::cflag_bound_stale, 0u);
  EXPECT_EQ(c->is_shown(), truth());
  c->set_suspended(false);
  c->release_members();
}

// The bound radius takes in the conglomerate's own mesh and, without bones,
// each visible actor member's mesh beyond its centre, all by the render
// scale.
TEST_F(Conglomerate, TheBoundRadiusTakesInItsOwnAndItsMembersMeshes) {
  static int own_mesh = 0, member_mesh = 0;
  actor_render_services render{};
  render.mesh_facts = [](const nglMesh* m, actor_mesh_facts* out) {
    *out = actor_mesh_facts{};
    out->radius = m == reinterpret_cast<const nglMesh*>(&own_mesh) ? 3.0f : 0.5f;
    return true;
  };
  scoped_install<actor_render_services> installed(actor_render, render);
  conglomerate_image_contents contents = building();
  contents.has_skeleton = false;
  contents.bones.clear();
  contents.target_bones.clear();
  contents.parents = {255, 255};  // both members hang under the conglomerate
  conglomerate* c = load(contents);
  ASSERT_NE(c, nullptr);
  actor part(string_hash("part"), entity_base::flag_visible);
  part.mesh = reinterpret_cast<nglMesh*>(&member_mesh);
  part.set_abs_position(vector3d(c->world_po->m[3][0] + 10.0f, c->world_po->m[3][1], c->world_po->m[3][2]));
  entity_base* kept = c->members.data[1];
  c->members.data[1] = &part;

  vector3d centre, part_centre;
  c->get_visual_centre(centre);
  part.get_visual_centre(part_centre);
  const float reach = v3_sub(centre, part_centre).length() + 0.5f;
  c->conglomerate_flags |= conglomerate::cflag_bound_stale;
  EXPECT_NEAR(c->get_visual_radius(), reach * 1.1f, 1e-4f) << "the member reaches past the own mesh";

  c->mesh = reinterpret_cast<nglMesh*>(&own_mesh);
  c->set_render_scale(vector3d(1.0f, -5.0f, 2.0f));  // the largest absolute component: 5
  c->get_visual_centre(centre);
  const float scaled_reach = v3_sub(centre, part_centre).length() + 0.5f * 5.0f;
  c->conglomerate_flags |= conglomerate::cflag_bound_stale;
  EXPECT_NEAR(c->get_visual_radius(), std::max(3.0f * 5.0f, scaled_reach) * 1.1f, 1e-3f);

  c->mesh = nullptr;
  c->members.data[1] = kept;
  c->release_members();
}

// The world's tear-down destroys conglomerates first, and a conglomerate
// deletes the members it made at run time: the pass over the rest of the
// list must skip those members without reading them.
TEST_F(Conglomerate, TheWorldsTearDownSkipsTheMembersItsConglomeratesDestroyed) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  // Made by code, it keeps its own placement (no member flag) and is
  // deleted by the conglomerate's release.
  auto* added = new entity(string_hash("added_member"), 0);
  ASSERT_NE(c->members.push_back(added), nullptr);
  auto* bystander = new entity(string_hash("bystander"), 0);
  const uint32_t bystander_handle = bystander->handle;
  world_entity_list list;
  list.add(c);
  list.add(added);
  list.add(c->get_member(0));
  list.add(bystander);
  list.destroy_all();  // reading the added member's flags here was a use after free
  EXPECT_EQ(c->members.count, 0u) << "the conglomerate released its members";
  EXPECT_EQ(entity_from_handle(bystander_handle), nullptr) << "the rest of the list is destroyed";
  EXPECT_TRUE(list.entities.empty());
}

}  // namespace
