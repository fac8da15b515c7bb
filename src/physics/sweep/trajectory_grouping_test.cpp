/*
 * Checks the sweep's grouping code by building small lists of records, running one call on them
 * and reading the resulting lists back. The records live in vectors owned by the tests and groups
 * only link them, so results are compared by index into the vector. Groups come from a shared
 * pool: regrouping uses up the list it is given, and the test hands the new list back before it
 * ends, so that the fixture finds the pool balanced and can free it. The sub-step and trim tests
 * put their groups on the stack and leave the pool alone.
 */
#include "physics/sweep/trajectory_grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

struct sphere {
  float x, y, z, r;
};

// Records over the spheres, linked in order.
std::vector<trajectory_record> make_records(const std::vector<sphere>& spheres) {
  // Sized once before any link is made, since the next pointers refer to elements of this buffer.
  // Growing or copying the vector afterwards would leave them pointing at the old elements; a move
  // keeps the buffer and the links.
  std::vector<trajectory_record> out(spheres.size());
  for (size_t i = 0; i < spheres.size(); ++i) {
    out[i] = trajectory_record{};
    out[i].active = 1;
    out[i].centre = vector3d(spheres[i].x, spheres[i].y, spheres[i].z);
    out[i].radius = spheres[i].r;
    out[i].next = i + 1 < spheres.size() ? &out[i + 1] : nullptr;
  }
  return out;
}

// The groups as sets of record indices, in group order.
std::vector<std::set<size_t>> partition(trajectory_group* groups, const std::vector<trajectory_record>& records) {
  std::vector<std::set<size_t>> out;
  for (trajectory_group* g = groups; g != nullptr; g = g->next) {
    std::set<size_t> members;
    uint32_t n = 0;
    // The pointer difference turns a record into its index, which holds only for records of this
    // same vector. The walk also compares the real length of the list with the count stored in the
    // group.
    for (trajectory_record* r = g->first; r != nullptr; r = r->next, ++n) members.insert(r - records.data());
    EXPECT_EQ(n, g->count);
    out.push_back(members);
  }
  return out;
}

// Sorts the groups so that a comparison depends on who shares a group and not on the order of the
// group list.
std::vector<std::set<size_t>> sorted(std::vector<std::set<size_t>> p) {
  std::sort(p.begin(), p.end());
  return p;
}

class trajectory_grouping : public ::testing::Test {
 protected:
  // Runs after each test, also a failed one. Releasing the pool requires that no group is out, so
  // the count is checked first.
  void TearDown() override {
    EXPECT_EQ(trajectory_groups_in_use(), 0u);
    trajectory_group_pool_release();
  }
};

// The sets hold indices into spheres, so {{0, 2}, {1}} means the first and third sphere share a
// group.
struct grouping_case {
  const char* name;
  std::vector<sphere> spheres;
  std::vector<std::set<size_t>> groups;
};

TEST_F(trajectory_grouping, splits_along_x_then_y_then_z) {
  const std::vector<grouping_case> cases = {
      {"apart on x", {{0, 0, 0, 1}, {5, 0, 0, 1}, {10, 0, 0, 1}}, {{0}, {1}, {2}}},
      {"overlapping on x", {{0, 0, 0, 1}, {1.5f, 0, 0, 1}, {10, 0, 0, 1}}, {{0, 1}, {2}}},
      // A chain: each overlaps the next, so the extent grows along it.
      {"chain on x", {{0, 0, 0, 1}, {1.9f, 0, 0, 1}, {3.8f, 0, 0, 1}}, {{0, 1, 2}}},
      {"overlap on x, apart on y", {{0, 0, 0, 1}, {0.5f, 5, 0, 1}}, {{0}, {1}}},
      {"overlap on x and y, apart on z", {{0, 0, 0, 1}, {0.5f, 0.5f, 5, 1}}, {{0}, {1}}},
      {"overlap on all axes", {{0, 0, 0, 1}, {0.5f, 0.5f, 1.5f, 1}}, {{0, 1}}},
      // Touching spheres share a group through the 0.0001 widening.
      {"touching", {{0, 0, 0, 1}, {2.0f, 0, 0, 1}}, {{0, 1}}},
      {"just apart", {{0, 0, 0, 1}, {2.001f, 0, 0, 1}}, {{0}, {1}}},
      // x joins all three; y separates the third; z then separates the
      // first two.
      {"x then y then z", {{0, 0, 0, 1}, {0.2f, 0, 5, 1}, {0.4f, 8, 0, 1}}, {{0}, {1}, {2}}},
      // Sorting by start: given in reverse order along x.
      {"given out of order", {{9, 0, 0, 1}, {0, 0, 0, 1}, {8, 0, 0, 1}}, {{0, 2}, {1}}},
  };
  for (const grouping_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<trajectory_record> records = make_records(c.spheres);
    // The single starting group goes back to the pool inside the regrouping, so only the returned
    // list has to be handed back below.
    trajectory_group* groups = trajectory_regroup(trajectory_group_all(records.data(), 0.05f));
    EXPECT_EQ(sorted(partition(groups, records)), sorted(c.groups));
    trajectory_groups_return(groups);
  }
}

// On x the spheres span -1 to 1 and 1 to 2, which gives -1 to 2 before the widening by 0.0001. On
// y the top is 1.2 + 0.5 = 1.7, and on z the bottom is -1 - 0.5 = -1.5.
TEST_F(trajectory_grouping, a_group_takes_the_extent_of_its_members) {
  std::vector<trajectory_record> records = make_records({{0, 0, 0, 1}, {1.5f, 1.2f, -1, 0.5f}});
  trajectory_group* g = trajectory_regroup(trajectory_group_all(records.data(), 0.05f));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->next, nullptr);
  EXPECT_FLOAT_EQ(g->min[0], -1.0001f);
  EXPECT_FLOAT_EQ(g->max[0], 2.0001f);
  EXPECT_FLOAT_EQ(g->min[1], -1.0001f);
  EXPECT_FLOAT_EQ(g->max[1], 1.7001f);
  EXPECT_FLOAT_EQ(g->min[2], -1.5001f);
  EXPECT_FLOAT_EQ(g->max[2], 1.0001f);
  trajectory_groups_return(g);
}

TEST_F(trajectory_grouping, merged_groups_keep_the_larger_remaining_the_smaller_step_and_more_iterations) {
  std::vector<trajectory_record> records = make_records({{0, 0, 0, 1}, {1, 0, 0, 1}, {50, 0, 0, 1}});
  // Cuts the chain made by make_records, so that each record is a list of one for its own group.
  records[0].next = nullptr;
  records[1].next = nullptr;
  trajectory_group* a = trajectory_group_take();
  a->first = &records[0];
  a->count = 1;
  a->step = 0.02f;
  a->remaining = 0.01f;
  a->iterations = 3;
  // Set on one source group only, to show below that a regrouped group starts without a hit.
  a->hit = 1;
  trajectory_group* b = trajectory_group_take();
  b->first = &records[1];
  b->count = 1;
  b->step = 0.005f;
  b->remaining = 0.03f;
  b->iterations = 1;
  a->next = b;
  trajectory_group* c = trajectory_group_take();
  c->first = &records[2];
  c->count = 1;
  c->step = 0.04f;
  c->remaining = 0.04f;
  b->next = c;

  // Records 0 and 1 span -1 to 1 and 0 to 2 on x and merge; record 2 at 50 stays alone. The pair
  // draws on a and b: remaining max(0.01, 0.03), step min(0.02, 0.005), iterations max(3, 1).
  trajectory_group* g = trajectory_regroup(a);
  std::vector<std::set<size_t>> p = partition(g, records);
  ASSERT_EQ(p.size(), 2u);
  // The pair is found by its size, so the test does not depend on which group comes first.
  trajectory_group* pair = p[0].size() == 2 ? g : g->next;
  trajectory_group* alone = pair == g ? g->next : g;
  EXPECT_FLOAT_EQ(pair->remaining, 0.03f);
  EXPECT_FLOAT_EQ(pair->step, 0.005f);
  EXPECT_EQ(pair->iterations, 3u);
  EXPECT_EQ(pair->hit, 0u);
  EXPECT_FLOAT_EQ(alone->remaining, 0.04f);
  EXPECT_FLOAT_EQ(alone->step, 0.04f);
  trajectory_groups_return(g);
}

// More records than the grouping's own buffer: every one is grouped, with
// the same result as below the buffer (pairs that overlap, apart from the
// others), and nothing is written past the buffer (the sanitizer build).
TEST_F(trajectory_grouping, more_records_than_the_buffer_are_all_grouped) {
  // Exactly full, one pair over, and well over the buffer. The counts are even, so the records
  // divide into whole pairs.
  for (uint32_t count : {trajectory_grouping_buffer_size, trajectory_grouping_buffer_size + 2, 1600u, 3000u}) {
    SCOPED_TRACE(count);
    std::vector<sphere> spheres;
    // Records 4 and 5 sit at 20 and 21 and span 19 to 22 together; record 6 starts at 29, so no
    // pair reaches the next.
    for (uint32_t i = 0; i < count; ++i) spheres.push_back({(i / 2) * 10.0f + (i % 2) * 1.0f, 0, 0, 1});
    std::vector<trajectory_record> records = make_records(spheres);
    trajectory_group* groups = trajectory_regroup(trajectory_group_all(records.data(), 0.05f));
    std::vector<std::set<size_t>> p = partition(groups, records);
    ASSERT_EQ(p.size(), count / 2);
    for (const std::set<size_t>& members : p) {
      ASSERT_EQ(members.size(), 2u);
      // Records 2k and 2k + 1 halve to the same number, so this shows that the two members are the
      // intended partners.
      EXPECT_EQ(*members.begin() / 2, *members.rbegin() / 2);
    }
    trajectory_groups_return(groups);
  }
  // One chain longer than the buffer stays one group.
  std::vector<sphere> chain;
  // Neighbours are 1.5 apart with radius 1, so each overlaps the next by 0.5 although the ends of
  // the chain are far apart.
  for (uint32_t i = 0; i < 1500; ++i) chain.push_back({i * 1.5f, 0, 0, 1});
  std::vector<trajectory_record> records = make_records(chain);
  trajectory_group* g = trajectory_regroup(trajectory_group_all(records.data(), 0.05f));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->next, nullptr);
  EXPECT_EQ(g->count, 1500u);
  trajectory_groups_return(g);
}

TEST_F(trajectory_grouping, the_group_pool_grows_past_its_block) {
  std::vector<sphere> spheres;
  for (uint32_t i = 0; i < 500; ++i) spheres.push_back({i * 10.0f, 0, 0, 1});
  std::vector<trajectory_record> records = make_records(spheres);
  trajectory_group* groups = trajectory_regroup(trajectory_group_all(records.data(), 0.05f));
  // Counts the 500 results alone: the group that held the whole list has already gone back.
  EXPECT_EQ(trajectory_groups_in_use(), 500u);
  trajectory_groups_return(groups);
}

TEST_F(trajectory_grouping, no_members_give_no_groups) {
  EXPECT_EQ(trajectory_group_all(nullptr, 0.05f), nullptr);
  EXPECT_EQ(trajectory_regroup(nullptr), nullptr);
}

struct step_case {
  const char* name;
  float step, remaining;
  uint32_t hit;
  uint8_t keep_short;
  float want_step, want_remaining;
};

TEST_F(trajectory_grouping, sub_step_times) {
  const step_case cases[] = {
      {"no hit takes all the time", 0.002f, 0.05f, 0, 0, 0.05f, 0.0f},
      {"a hit takes its step and the margin", 0.02f, 0.05f, 1, 0, 0.02025f, 0.02975f},
      {"a short step is raised to 0.01", 0.001f, 0.05f, 1, 0, 0.01f, 0.04f},
      {"a short step kept short", 0.001f, 0.05f, 1, 1, 0.00125f, 0.04875f},
      {"a negative step becomes 0", -1.0f, 0.05f, 1, 1, 0.00025f, 0.04975f},
      {"at most the remaining time", 0.04f, 0.03f, 1, 0, 0.03f, 0.0f},
      {"under 0.01 left is taken at once", 0.001f, 0.006f, 1, 0, 0.006f, 0.0f},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zeroed group on the stack has a null next, so it forms a list of one and does not count as
    // taken from the pool.
    trajectory_group g{};
    g.step = c.step;
    g.remaining = c.remaining;
    g.hit = c.hit;
    g.keep_short_steps = c.keep_short;
    trajectory_groups_take_step(&g);
    EXPECT_FLOAT_EQ(g.step, c.want_step);
    // The remaining time is a difference and can be near 0, where a comparison in units of the
    // last place would be too strict; hence an absolute tolerance.
    EXPECT_NEAR(g.remaining, c.want_remaining, 1e-7f);
  }
}

TEST_F(trajectory_grouping, trim_keeps_the_first_records_sorted_by_priority) {
  std::vector<sphere> spheres(250, sphere{0, 0, 0, 1});
  std::vector<trajectory_record> records = make_records(spheres);
  // Gives the repeating pattern 5, 1, 2, so the records start unsorted and each priority occurs
  // many times.
  for (size_t i = 0; i < records.size(); ++i) records[i].priority = static_cast<uint32_t>(i % 3 == 0 ? 5 : i % 3);
  trajectory_group g{};
  g.first = records.data();
  g.count = 250;
  trajectory_record* left = trajectory_group_trim(&g, trajectory_group_record_cap);
  EXPECT_EQ(g.count, 200u);
  uint32_t kept = 0;
  uint32_t last_priority = 0;
  // Indexed by priority, whose largest value here is 5, hence six slots.
  const trajectory_record* last_of_priority[6] = {};
  for (trajectory_record* r = g.first; r != nullptr; r = r->next, ++kept) {
    EXPECT_LT(r - records.data(), 200);
    EXPECT_GE(r->priority, last_priority);
    // Equal priorities keep their order.
    if (last_of_priority[r->priority] != nullptr) {
      // The records lie in one array in their original order, so a higher address means a later
      // place in the input.
      EXPECT_GT(r, last_of_priority[r->priority]);
    }
    last_of_priority[r->priority] = r;
    last_priority = r->priority;
  }
  EXPECT_EQ(kept, 200u);
  uint32_t n = 0;
  // The records cut off are 200 to 249 in input order: the cut comes before the sort, and a low
  // priority value does not save a record past the cap.
  for (trajectory_record* r = left; r != nullptr; r = r->next, ++n) EXPECT_EQ(r, &records[200 + n]);
  EXPECT_EQ(n, 50u);

  // A list below the cap is still sorted. The count is left at 0 here and must come out as 2, so
  // the trim has to count the list itself.
  trajectory_group small{};
  std::vector<trajectory_record> few = make_records({{0, 0, 0, 1}, {0, 0, 0, 1}});
  few[0].priority = 3;
  few[1].priority = 1;
  small.first = few.data();
  EXPECT_EQ(trajectory_group_trim(&small, trajectory_group_record_cap), nullptr);
  EXPECT_EQ(small.first, &few[1]);
  EXPECT_EQ(small.count, 2u);
}

TEST_F(trajectory_grouping, hits_on_the_world_first_then_by_priority) {
  std::vector<trajectory_record> others = make_records({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}});
  others[0].priority = 4;
  others[1].priority = 0;
  others[2].priority = 4;
  // Given: other 0, world A, other 1, other 2, world B.
  trajectory_hit hits[5] = {{nullptr, &others[0]}, {nullptr, nullptr}, {nullptr, &others[1]},
                            {nullptr, &others[2]}, {nullptr, nullptr}};
  for (int i = 0; i < 4; ++i) hits[i].next = &hits[i + 1];
  trajectory_hit* sorted_hits = trajectory_hits_sort(hits);
  // World A and world B come first, then other 1 with priority 0, then others 0 and 2, which share
  // priority 4 and keep their input order.
  const trajectory_hit* want[5] = {&hits[1], &hits[4], &hits[2], &hits[0], &hits[3]};
  int i = 0;
  for (trajectory_hit* h = sorted_hits; h != nullptr; h = h->next, ++i) {
    // Stops the test before the index leaves the array of expected hits, should the list be too
    // long or loop.
    ASSERT_LT(i, 5);
    EXPECT_EQ(h, want[i]) << i;
  }
  EXPECT_EQ(i, 5);

  // Far more hits than a record's sweep used to hold are ordered the same way.
  std::vector<trajectory_hit> many(2000);
  for (size_t k = 0; k < many.size(); ++k) {
    // Even positions are world hits, which makes 1000 of the 2000; odd ones cycle through the
    // three records with priorities 4, 0 and 4.
    many[k].other = k % 2 ? &others[k % 3] : nullptr;
    many[k].next = k + 1 < many.size() ? &many[k + 1] : nullptr;
  }
  int world = 0, seen = 0;
  uint32_t last = 0;
  bool in_world = true;
  for (trajectory_hit* h = trajectory_hits_sort(many.data()); h != nullptr; h = h->next, ++seen) {
    if (h->other == nullptr) {
      EXPECT_TRUE(in_world);
      ++world;
    } else {
      if (in_world) last = 0;
      // Goes false at the first record hit and is not set again, so a world hit after that point
      // fails the check above.
      in_world = false;
      EXPECT_GE(h->other->priority, last);
      last = h->other->priority;
    }
  }
  EXPECT_EQ(seen, 2000);
  EXPECT_EQ(world, 1000);
}

TEST(trajectory_priority, table) {
  struct row {
    bool active;
    int32_t combat;
    bool tracked;
    uint32_t flags;
    uint32_t want;
  };
  // The flags add up: 7 with 0x500 gives 7 + 4 + 2 = 13. In 0x4FF only the bit worth 2 counts, so
  // a tracked record with combat priority -5 gives 1 + 2 = 3. An inactive record stays at 10
  // whatever else is set.
  const row rows[] = {
      {false, 3, true, 0x500, 10}, {true, 3, true, 0, 3},     {true, 0, true, 0, 0},
      {true, -1, true, 0, 1},      {true, -1, false, 0, 0},   {true, -1, false, 0x100, 4},
      {true, -1, false, 0x400, 2}, {true, 7, false, 0x500, 13}, {true, -5, true, 0x4FF, 3},
  };
  for (const row& r : rows)
    EXPECT_EQ(trajectory_record_priority(r.active, r.combat, r.tracked, r.flags), r.want)
        << r.active << " " << r.combat << " " << r.tracked << " " << r.flags;
}

}  // namespace
