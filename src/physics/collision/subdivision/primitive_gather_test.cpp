/*
 * Checks the sphere gather against the shared query fixture: entity nodes, the driven flag,
 * rejected nodes and static leaves. Most cases place the sphere just over the mesh actor and shut
 * out static leaves, so the result is exactly two triangles. Pool counts taken before and after
 * show that nodes are owned by the list, and return to their pool when rejected or released.
 */
#include "physics/collision/subdivision/primitive_gather.h"

#include <gtest/gtest.h>

#include <vector>

#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/subdivision/snapshot_nodes.h"

namespace {

using namespace query_test;

const accept_entities g_entities;
const accept_statics g_statics;

struct keep_none final : primitive_filter_base {
  bool accept(const void*, const entity_base*) const override { return false; }
};
// Keeps the nodes of one entity.
struct keep_entity final : primitive_filter_base {
  const entity_base* wanted = nullptr;
  // Mutable because accept is const; it counts the offers, so a test can tell a node that was
  // refused from one never shown to the filter.
  mutable uint32_t asked = 0;
  bool accept(const void*, const entity_base* e) const override {
    ++asked;
    return e == wanted;
  }
};

std::vector<const sphere_primitive*> listed(const sphere_primitive* p) {
  std::vector<const sphere_primitive*> out;
  for (; p != nullptr; p = p->next) out.push_back(p);
  return out;
}

// Reads the node as a triangle snapshot, so it suits only lists gathered from the mesh actor here.
uint16_t node_flags(const void* node) { return static_cast<const tri_snapshot*>(node)->flags; }

class PrimitiveGather : public query_fixture {
 protected:
  // Just above the mesh actor's top face (the box [-1, 1]^3 about it): only
  // the top face's two triangles are within 0.5.
  vector3d over_mesh() const {
    // The top face lies 1 above the centre, so a point 1.2 above it is 0.2 from that face and well
    // inside the 0.5 radius. The side faces are at least 1 away and the bottom 2.2.
    const matrix4x4& m = *ents->mesh_actor->world_po;
    return vector3d(m.m[3][0], m.m[3][1] + 1.2f, m.m[3][2]);
  }
};

TEST_F(PrimitiveGather, AnEntitysNodesNearTheSphereComeWithTheirEntity) {
  const uint32_t tris = tri_snapshot_pool().in_use(), elements = primitive2_list_pool().in_use();
  sphere_primitive* head =
      gather_primitives_in_sphere(nullptr, over_mesh(), 0.5f, &g_entities, local_collision::static_filter_reject_all());
  const auto out = listed(head);
  ASSERT_EQ(out.size(), 2u);
  for (const sphere_primitive* p : out) {
    EXPECT_EQ(p->object, ents->mesh_actor);
    EXPECT_EQ(p->is_entity, 1);
    ASSERT_NE(p->node, nullptr);
    EXPECT_EQ(*static_cast<const uint8_t*>(p->node), tri_snapshot_kind);
    EXPECT_EQ(node_flags(p->node) & sphere_primitive_flag_driven, 0);
  }
  // The two triangles stay taken for as long as the caller holds the list.
  EXPECT_EQ(tri_snapshot_pool().in_use(), tris + 2);
  EXPECT_EQ(primitive2_list_pool().in_use(), elements) << "the geometry's list elements go back at once";
  sphere_primitives_release(head);
  EXPECT_EQ(tri_snapshot_pool().in_use(), tris);
}

TEST_F(PrimitiveGather, EntitiesMovedByOtherMeansMarkTheirNodes) {
  for (uint32_t bit : {0x100u, 0x800u, 0x8000u}) {
    // One bit at a time, cleared again at the end of the pass, so each is shown to be enough
    // alone.
    ents->mesh_actor->flags2 |= bit;
    sphere_primitive* head = gather_primitives_in_sphere(nullptr, over_mesh(), 0.5f, &g_entities,
                                                         local_collision::static_filter_reject_all());
    ASSERT_NE(head, nullptr) << bit;
    for (const sphere_primitive* p : listed(head))
      EXPECT_EQ(node_flags(p->node) & sphere_primitive_flag_driven, sphere_primitive_flag_driven) << bit;
    sphere_primitives_release(head);
    ents->mesh_actor->flags2 &= ~bit;
  }
}

TEST_F(PrimitiveGather, RejectedNodesGoBackToTheirPool) {
  const uint32_t tris = tri_snapshot_pool().in_use();
  const keep_none none;
  // A null result leaves the caller nothing to release, so the gather itself must have given the
  // rejected nodes back.
  EXPECT_EQ(gather_primitives_in_sphere(&none, over_mesh(), 0.5f, &g_entities,
                                        local_collision::static_filter_reject_all()),
            nullptr);
  EXPECT_EQ(tri_snapshot_pool().in_use(), tris);

  keep_entity other;
  // The wanted entity is not the one near the sphere, so both triangles are offered and both
  // refused.
  other.wanted = ents->hull_actor;
  EXPECT_EQ(gather_primitives_in_sphere(&other, over_mesh(), 0.5f, &g_entities,
                                        local_collision::static_filter_reject_all()),
            nullptr);
  EXPECT_EQ(other.asked, 2u) << "each node is offered with its entity";
  EXPECT_EQ(tri_snapshot_pool().in_use(), tris);
}

TEST_F(PrimitiveGather, AStaticLeafIsOneEntryWithoutANode) {
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  // The centre is 0.25 above the roof, so a radius of 0.5 reaches 0.25 into the building.
  const vector3d on_roof(b.centre[0], b.centre[1] + b.half_extents[1] + 0.25f, b.centre[2]);
  sphere_primitive* head = gather_primitives_in_sphere(
      nullptr, on_roof, 0.5f, local_collision::entfilter_reject_all(),
      local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test));
  const auto out = listed(head);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->object, city->leaf(r, 0));
  EXPECT_EQ(out[0]->node, nullptr);
  EXPECT_EQ(out[0]->is_entity, 0);
  sphere_primitives_release(head);

  // The same spot with filters that accept, so the empty result comes from the radius and not from
  // a lack of things nearby.
  EXPECT_EQ(gather_primitives_in_sphere(nullptr, on_roof, -1.0f, &g_entities, &g_statics), nullptr)
      << "a negative radius is refused";
}

}  // namespace
