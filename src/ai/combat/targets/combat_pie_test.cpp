#include "ai/combat/targets/combat_pie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr float deg = 3.14159265f / 180.0f;

vector3d at(float r, float a) { return vector3d(r * std::sin(a), 0.0f, r * std::cos(a)); }

// A layer that leaves the floor, as crawlers and fliers do.
class off_ground_layer : public loco_inode {
 public:
  bool keeps_to_ground() const override { return false; }
};

// A target at the origin standing on a floor one unit below its centre
// line (so the ground side's centre is the target's own position), and
// attackers with a combat brain each.
class CombatPie : public entity_test::world_fixture {
 protected:
  struct fighter {
    std::unique_ptr<ai_test::ai_actor> a;
    cpu_combat_inode* brain = nullptr;
  };

  void SetUp() override {
    entity_test::world_fixture::SetUp();
    target = std::make_unique<ai_test::ai_actor>("target");
    target->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    create_standing_interface_on_demand(target.get())->floor_height = -1.0f;
  }
  void TearDown() override {
    for (fighter& f : fighters) {
      f.brain->leave_pie();
      f.a->core->locomotion_layer = nullptr;
    }
    fighters.clear();
    target.reset();
    EXPECT_EQ(combat_pie_count(), 0u);
    entity_test::world_fixture::TearDown();
  }

  fighter& add(const vector3d& where, bool off_ground = false) {
    fighter f;
    f.a = std::make_unique<ai_test::ai_actor>("fighter");
    f.a->core->owner = f.a.get();
    f.a->set_abs_position(where);
    f.brain = static_cast<cpu_combat_inode*>(f.a->core->add_inode(new cpu_combat_inode()));
    if (off_ground) f.a->core->locomotion_layer = &crawler;
    fighters.push_back(std::move(f));
    return fighters.back();
  }
  bool join(fighter& f) { return f.brain->join_pie(target->handle, 2.0f, 4.0f, 2.0f, 4.0f, 0.15f); }
  // n attackers spread round the target at radius 3, each joining in turn.
  void surround(uint32_t n, bool off_ground = false) {
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(join(add(at(3.0f, (i * 360.0f / n + 7.0f) * deg), off_ground)));
  }
  combat_pie* pie() { return find_pie_of_target(target->handle); }
  std::vector<size_t> ring_sizes(int32_t side) {
    std::vector<size_t> out;
    if (combat_pie* p = pie())
      for (const pie_ring* r : p->rings[side]) out.push_back(r->members.size());
    return out;
  }
  // Every member's ring and side fields match where it sits, and each ring
  // deals out slices 0..n-1 once each.
  void expect_consistent(int32_t side) {
    combat_pie* p = pie();
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < p->rings[side].size(); ++i) {
      const auto& members = p->rings[side][i]->members;
      for (uint32_t s = 0; s < members.size(); ++s) {
        EXPECT_EQ(members[s]->ring, i);
        EXPECT_EQ(members[s]->side, side);
        EXPECT_EQ(members[s]->slice, s);
      }
    }
  }
  void set_up_axis(const vector3d& up) {
    matrix4x4 m;
    m.set_identity();
    const vector3d side = std::fabs(up.y) < 0.9f ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(1.0f, 0.0f, 0.0f);
    const vector3d x = vector3d_unit(vector3d_cross(side, up));
    const vector3d z = vector3d_cross(x, up);
    const vector3d rows[3] = {x, up, z};
    for (int r = 0; r < 3; ++r) {
      m.m[r][0] = rows[r].x;
      m.m[r][1] = rows[r].y;
      m.m[r][2] = rows[r].z;
    }
    target->set_abs_po(m);
  }

  off_ground_layer crawler;
  std::unique_ptr<ai_test::ai_actor> target;
  std::deque<fighter> fighters;  // a deque: what add hands back stays where it is
};

TEST_F(CombatPie, rings_on_flat_ground_hold_four_then_eight) {
  struct row {
    uint32_t attackers;
    std::vector<size_t> rings;
  };
  const row rows[] = {{1, {1}}, {5, {4, 1}}, {13, {4, 8, 1}}};
  for (const row& r : rows) {
    surround(r.attackers);
    EXPECT_EQ(ring_sizes(pie_side::ground), r.rings) << r.attackers << " attackers";
    EXPECT_TRUE(ring_sizes(pie_side::surface).empty());
    // The last to join opened the outermost ring.
    EXPECT_EQ(fighters.back().brain->pie_member.ring, r.rings.size() - 1);
    expect_consistent(pie_side::ground);
    for (fighter& f : fighters) f.brain->leave_pie();
    fighters.clear();
    EXPECT_EQ(combat_pie_count(), 0u);
  }
}

TEST_F(CombatPie, a_wall_target_puts_walkers_in_a_half_circle_and_crawlers_on_the_wall) {
  set_up_axis(vector3d(1.0f, 0.0f, 0.0f));
  surround(7);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{2, 4, 1}));
  combat_pie* p = pie();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->half_circle(pie_side::ground));
  EXPECT_FALSE(p->half_circle(pie_side::surface));
  EXPECT_EQ(p->ring_capacity(pie_side::ground, 2), 9u);
  EXPECT_EQ(p->ring_capacity(pie_side::surface, 0), 4u);
  // The ground side faces out of the wall; the wall's own slice 0 points up it.
  EXPECT_NEAR(p->facing[pie_side::ground].x, 1.0f, 1e-5f);
  EXPECT_NEAR(p->facing[pie_side::surface].y, 1.0f, 1e-5f);

  fighter& c = add(at(3.0f, 90.0f * deg), true);
  ASSERT_TRUE(join(c));
  EXPECT_EQ(c.brain->pie_member.side, pie_side::surface);
  EXPECT_EQ(ring_sizes(pie_side::surface), (std::vector<size_t>{1}));

  // Back on flat ground the crawler joins the walkers' first ring.
  set_up_axis(vector3d(0.0f, 1.0f, 0.0f));
  update_all_pies(0.1f);
  EXPECT_EQ(c.brain->pie_member.side, pie_side::ground);
  EXPECT_TRUE(ring_sizes(pie_side::surface).empty());
  EXPECT_FALSE(pie()->half_circle(pie_side::ground));
}

TEST_F(CombatPie, a_ceiling_target_keeps_the_full_circle) {
  set_up_axis(vector3d(0.0f, -1.0f, 0.0f));
  surround(5);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{4, 1}));
  EXPECT_FALSE(pie()->half_circle(pie_side::ground));
}

TEST_F(CombatPie, a_membership_lasts_ten_seconds_without_a_refresh) {
  fighter& f = add(at(3.0f, 0.0f));
  ASSERT_TRUE(join(f));
  EXPECT_FLOAT_EQ(f.brain->pie_member.lifetime, 10.0f);
  update_all_pies(6.0f);
  EXPECT_TRUE(f.brain->is_in_pie_of(target->handle));
  EXPECT_FALSE(f.brain->pie_member.is_expired());
  // A second join of the same target is a refresh: same pie, full lifetime.
  combat_pie* first = pie();
  ASSERT_TRUE(join(f));
  EXPECT_EQ(pie(), first);
  EXPECT_FLOAT_EQ(f.brain->pie_member.lifetime, 10.0f);
  update_all_pies(7.0f);
  update_all_pies(7.0f);
  EXPECT_EQ(f.brain->pie_member.lifetime, 0.0f) << "it stops at 0";
  EXPECT_FALSE(f.brain->is_in_pie_of(target->handle));
  EXPECT_TRUE(f.brain->pie_member.is_expired());
  EXPECT_TRUE(f.brain->pie_member.is_in_pie()) << "the pie itself asks nothing of the lifetime";
  f.brain->refresh_pie_params(2.0f, 4.0f, 2.0f, 4.0f, 0.15f);
  EXPECT_TRUE(f.brain->is_in_pie_of(target->handle));

  // The last to leave takes the pie with it; the next attacker makes a new one.
  f.brain->leave_pie();
  EXPECT_EQ(combat_pie_count(), 0u);
  EXPECT_FALSE(f.brain->pie_member.is_in_pie());
  EXPECT_EQ(f.brain->pie_member.side, pie_side::none);
  ASSERT_TRUE(join(add(at(3.0f, 1.0f))));
  EXPECT_EQ(combat_pie_count(), 1u);
  EXPECT_FALSE(f.brain->join_pie(0x7ffffu, 2.0f, 4.0f, 2.0f, 4.0f, 0.15f)) << "a target that is gone";
}

TEST_F(CombatPie, rings_pull_in_and_push_out_one_member_per_frame) {
  surround(6);
  ASSERT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{4, 2}));
  // Two of ring 0 leave: the ring pulls one in from ring 1 each frame.
  int left = 0;
  for (fighter& f : fighters)
    if (left < 2 && f.brain->pie_member.ring == 0) {
      f.brain->leave_pie();
      ++left;
    }
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{2, 2}));
  update_all_pies(0.1f);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{3, 1}));
  update_all_pies(0.1f);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{4})) << "the emptied ring goes";
  expect_consistent(pie_side::ground);
}

TEST_F(CombatPie, surface_members_of_a_flat_target_overfill_ring_zero_and_move_out_one_a_frame) {
  surround(4);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(join(add(at(3.5f, (40.0f + 90.0f * i) * deg), true)));
  EXPECT_EQ(ring_sizes(pie_side::surface), (std::vector<size_t>{3}));
  update_all_pies(0.1f);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{6, 1}));
  update_all_pies(0.1f);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{5, 2}));
  update_all_pies(0.1f);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{4, 3}));
  update_all_pies(0.1f);
  EXPECT_EQ(ring_sizes(pie_side::ground), (std::vector<size_t>{4, 3}));
  expect_consistent(pie_side::ground);
}

TEST_F(CombatPie, slices_follow_where_the_attackers_stand) {
  const float angles[] = {90.0f, 180.0f, 270.0f, 0.0f};
  for (float a : angles) ASSERT_TRUE(join(add(at(3.0f, a * deg))));
  // Slice i is the one nearest i quarter turns from +z towards +x.
  EXPECT_EQ(fighters[3].brain->pie_member.slice, 0u);
  EXPECT_EQ(fighters[0].brain->pie_member.slice, 1u);
  EXPECT_EQ(fighters[1].brain->pie_member.slice, 2u);
  EXPECT_EQ(fighters[2].brain->pie_member.slice, 3u);
  for (fighter& f : fighters) EXPECT_TRUE(f.brain->pie_member.pos_inside_pie_slice(nullptr, false));

  // Two swap places: the ring is laid out again in the same frame.
  fighters[3].a->set_abs_position(at(3.0f, 180.0f * deg));
  fighters[1].a->set_abs_position(at(3.0f, 0.0f));
  EXPECT_FALSE(fighters[3].brain->pie_member.pos_inside_pie_slice(nullptr, true));
  update_all_pies(0.1f);
  EXPECT_EQ(fighters[1].brain->pie_member.slice, 0u);
  EXPECT_EQ(fighters[3].brain->pie_member.slice, 2u);

  // One standing on the centre is inside whatever its slice.
  const vector3d centre(0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(fighters[2].brain->pie_member.pos_inside_pie_slice(&centre, false));
}

TEST_F(CombatPie, queries_answer_defaults_outside_a_pie_and_the_ring_band_inside) {
  fighter& f = add(at(3.0f, 0.0f));
  const pie_membership& m = f.brain->pie_member;
  EXPECT_EQ(m.get_pie_target(), 0u);
  EXPECT_EQ(m.get_pie_min_dist(), 2.0f);
  EXPECT_EQ(m.get_pie_max_dist(), 8.0f);
  EXPECT_EQ(m.get_pie_num_rings(), 1u);
  EXPECT_EQ(m.get_pie_num_slices(), 1u);
  EXPECT_EQ(m.get_pie_facing().z, 1.0f);
  EXPECT_EQ(m.get_pie_normal().y, 1.0f);
  EXPECT_EQ(m.get_pie_center().z, 3.0f) << "the actor's own position";
  EXPECT_FALSE(m.pos_inside_pie_slice(nullptr, true));
  EXPECT_FALSE(m.is_expired());
  EXPECT_EQ(m.get_new_pie_pos().z, 3.0f);

  surround(5);
  const pie_membership& outer = fighters.back().brain->pie_member;
  ASSERT_EQ(outer.ring, 1u);
  EXPECT_EQ(outer.get_pie_target(), target->handle);
  EXPECT_EQ(outer.get_pie_min_dist(), 6.0f);
  EXPECT_EQ(outer.get_pie_max_dist(), 8.0f);
  EXPECT_EQ(outer.get_pie_num_rings(), 2u);
  EXPECT_EQ(outer.get_pie_num_slices(), 1u);
  std::srand(3);
  for (size_t k = 1; k < fighters.size(); ++k) {
    const pie_membership& pm = fighters[k].brain->pie_member;
    for (int i = 0; i < 20; ++i) {
      const vector3d p = pm.get_new_pie_pos();
      EXPECT_TRUE(pm.pos_inside_pie_slice(&p, false)) << "ring " << pm.ring << " slice " << pm.slice;
    }
  }
}

// A ring index past the side's rings answers no slices; the slice test
// then reads the count as 1 instead of dividing by 0.
TEST_F(CombatPie, a_ring_index_past_the_rings_reads_as_one_slice) {
  fighter& f = add(at(3.0f, 0.0f));
  ASSERT_TRUE(join(f));
  std::lock_guard<std::recursive_mutex> held(combat_pie_lock());
  pie_membership& m = f.brain->pie_member;
  m.ring = 5;
  EXPECT_EQ(m.get_pie_num_slices(), 0u);
  const vector3d behind = at(25.0f, 170.0f * deg);
  EXPECT_FALSE(m.pos_inside_pie_slice(&behind, true)) << "outside 0.85 of the half slice";
  const vector3d aside = at(25.0f, 120.0f * deg);
  EXPECT_TRUE(m.pos_inside_pie_slice(&aside, true));
  const vector3d p = m.get_new_pie_pos();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
  m.ring = 0;
}

}  // namespace

namespace {

// Brains join and leave on worker threads while the frame advances the
// pies: every pie, ring and membership change happens under the pie lock,
// and a pie emptied on one thread is never read after it goes. Bounded, so
// the sanitizer build runs it too.
TEST_F(CombatPie, joins_and_leaves_on_other_threads_meet_the_frame_under_the_pie_lock) {
  constexpr int threads = 4;
  constexpr int per_thread = 3;
  constexpr int rounds = 150;
  for (int i = 0; i < threads * per_thread; ++i) add(at(3.0f + 0.5f * (i % 3), i * 30.0f * deg));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([this, t] {
      for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < per_thread; ++k) {
          cpu_combat_inode* b = fighters[t * per_thread + k].brain;
          if ((r + k) % 3 == 0)
            b->leave_pie();
          else
            b->join_pie(target->handle, 2.0f, 4.0f, 2.0f, 4.0f, 0.15f);
          (void)b->pie_member.get_pie_num_slices();
        }
      }
    });
  }
  for (int r = 0; r < rounds; ++r) update_all_pies(0.01f);
  for (std::thread& w : workers) w.join();
  update_all_pies(0.01f);
  uint32_t in_pie = 0;
  for (fighter& f : fighters) in_pie += f.brain->pie_member.is_in_pie() ? 1u : 0u;
  size_t listed = 0;
  for (size_t n : ring_sizes(pie_side::ground)) listed += n;
  EXPECT_EQ(listed, in_pie);
  if (in_pie > 0) expect_consistent(pie_side::ground);
  for (fighter& f : fighters) f.brain->leave_pie();
  EXPECT_EQ(combat_pie_count(), 0u);
}

}  // namespace
