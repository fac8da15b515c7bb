#pragma once
// Tests of the anchor searches: anchor entities built in place (markers,
// line anchors, conglomerates and a clone of one) and a small stand-in world
// installed in hero_world: a flat ground, axis-aligned walls that both stop
// line checks and block lines of sight, points offered by the static
// geometry, and subdivision nodes that hand their entities to the visitors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_test_support.h"
#include "hero/traversal/anchor_queries.h"

namespace anchor_test {

inline matrix4x4 placed(const vector3d& p, bool quarter_turn = false) {
  matrix4x4 m;
  m.set_identity();
  if (quarter_turn) {  // about y: x goes to -z
    m.m[0][0] = 0, m.m[0][2] = -1;
    m.m[2][0] = 1, m.m[2][2] = 0;
  }
  m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z;
  return m;
}

struct wall {
  vector3d min, max;
};

// Segment against a box: the entry point, when the segment meets it.
inline bool segment_box(const vector3d& a, const vector3d& b, const wall& w, vector3d* hit) {
  float t0 = 0.0f, t1 = 1.0f;
  const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
  const float lo[3] = {w.min.x, w.min.y, w.min.z}, hi[3] = {w.max.x, w.max.y, w.max.z};
  for (int i = 0; i < 3; ++i) {
    const float d = e[i] - s[i];
    if (d == 0.0f) {
      if (s[i] < lo[i] || s[i] > hi[i]) return false;
      continue;
    }
    float u0 = (lo[i] - s[i]) / d, u1 = (hi[i] - s[i]) / d;
    if (u0 > u1) std::swap(u0, u1);
    t0 = std::max(t0, u0);
    t1 = std::min(t1, u1);
    if (t0 > t1) return false;
  }
  if (hit != nullptr) *hit = vector3d(a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0, a.z + (b.z - a.z) * t0);
  return true;
}

// The stand-in world; one at a time (its services find it through a global).
class world {
 public:
  world() {
    current() = this;
    hero_world_services s = hero_world();
    s.line_check = [](const vector3d& a, const vector3d& b, vector3d* hit) { return current()->line(a, b, hit); };
    s.play_area_contains = [](const vector3d& p) { return !current()->play_area || current()->play_area(p); };
    s.play_area_selection = []() { return current()->play_area_selection; };
    s.play_area_list_empty = []() { return !current()->play_area; };
    // A node is handed over when one of its entities lies in the sphere's
    // box (a line anchor where its middle is), as the walk hands over the
    // nodes the sphere overlaps.
    s.visit_entities = [](const vector3d& c, float r, subdivision_visitor& v) {
      ++current()->entity_walks;
      for (const auto& node : current()->nodes)
        if (std::any_of(node.begin(), node.end(), [&](entity_base* e) { return in_box(e, c, r); }))
          for (entity_base* e : node) v.visit(e);
    };
    s.geometry_points = [](const anchor_geometry_query& q, void (*emit)(void*, const vector3d&, const vector3d&),
                           void* context) {
      for (const auto& [p, n] : current()->geometry)
        if (p.x >= q.box_min.x && p.x <= q.box_max.x && p.y >= q.box_min.y && p.y <= q.box_max.y &&
            p.z >= q.box_min.z && p.z <= q.box_max.z)
          emit(context, p, n);
    };
    s.gather_blockers = [](const vector3d&, const vector3d&, anchor_blocker* out, uint32_t capacity) {
      uint32_t n = 0;
      for (wall& w : current()->walls)
        if (n < capacity) out[n++] = anchor_blocker{&w, nullptr, 0};
      return n;
    };
    s.blocker_hits = [](const anchor_blocker& b, const vector3d& from, const vector3d& to) {
      current()->blocker_tests.push_back(b.object);
      return segment_box(from, to, *static_cast<const wall*>(b.object), nullptr);
    };
    install_ = std::make_unique<scoped_install<hero_world_services>>(hero_world, s);
  }
  ~world() { current() = nullptr; }

  static bool in_box(entity_base* e, const vector3d& c, float r) {
    vector3d p;
    if (e->is_line_marker_base()) {
      vector3d a, b;
      static_cast<line_marker_base*>(e)->get_abs_end_a(a);
      static_cast<line_marker_base*>(e)->get_abs_end_b(b);
      p = vector3d((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    } else {
      e->get_abs_position(p);
    }
    return std::fabs(p.x - c.x) <= r && std::fabs(p.y - c.y) <= r && std::fabs(p.z - c.z) <= r;
  }

  bool line(const vector3d& a, const vector3d& b, vector3d* hit) {
    ++line_checks;
    bool any = false;
    float best = 0.0f;
    auto take = [&](const vector3d& p) {
      const float d = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y) + (p.z - a.z) * (p.z - a.z);
      if (!any || d < best) {
        any = true;
        best = d;
        if (hit != nullptr) *hit = p;
      }
    };
    if ((a.y - ground) * (b.y - ground) <= 0.0f && a.y != b.y) {
      const float t = (a.y - ground) / (a.y - b.y);
      take(vector3d(a.x + (b.x - a.x) * t, ground, a.z + (b.z - a.z) * t));
    }
    for (const wall& w : walls) {
      vector3d p;
      if (segment_box(a, b, w, &p)) take(p);
    }
    return any;
  }

  float ground = 0.0f;
  std::vector<wall> walls;
  std::vector<std::pair<vector3d, vector3d>> geometry;  // point, normal
  std::vector<std::vector<entity_base*>> nodes;
  std::function<bool(const vector3d&)> play_area;
  int32_t play_area_selection = -1;
  uint32_t entity_walks = 0;
  uint32_t line_checks = 0;
  std::vector<const void*> blocker_tests;

 private:
  static world*& current() {
    static world* w = nullptr;
    return w;
  }
  std::unique_ptr<scoped_install<hero_world_services>> install_;
};

// Anchor entities built in place over zeroed memory, as loaded ones are;
// each owns its world transform.
class entities {
 public:
  ~entities() {
    for (entity_base* e : made_) {
      entity_handle_release(&e->handle);
      std::free(static_cast<void*>(e));
    }
  }
  template <class T>
  T* make(const vector3d& p, bool enabled = true, bool quarter_turn = false) {
    const size_t bytes = (sizeof(T) + 15) / 16 * 16;
    void* memory = std::aligned_alloc(16, bytes);
    std::memset(memory, 0, bytes);
    T* t = new (memory) T(mash_in_place);
    t->handle = entity_handle_alloc(t);
    pos_.push_back(std::make_unique<matrix4x4>(placed(p, quarter_turn)));
    t->world_po = pos_.back().get();
    t->local_po = t->world_po;
    if (enabled) t->flags |= anchor_enabled_flag;
    made_.push_back(t);
    return t;
  }
  anchor_marker* marker_at(const vector3d& p, bool enabled = true) { return make<anchor_marker>(p, enabled); }
  line_anchor* line_at(const vector3d& a, const vector3d& b, bool enabled = true) {
    line_anchor* l = make<line_anchor>(vector3d(0, 0, 0), enabled);
    l->end_a = a;
    l->end_b = b;
    return l;
  }
  // A conglomerate holding the members (the array lives here).
  conglomerate* conglomerate_of(std::vector<entity_base*> members, const vector3d& p = {0, 0, 0}) {
    conglomerate* c = make<conglomerate>(p, false);
    member_lists_.push_back(std::make_unique<std::vector<entity_base*>>(std::move(members)));
    c->members.count = static_cast<uint32_t>(member_lists_.back()->size());
    c->members.data = member_lists_.back()->data();
    return c;
  }
  // A clone of the source at p, turned a quarter about y.
  conglomerate_clone* clone_of(conglomerate* source, const vector3d& p) {
    conglomerate_clone* c = make<conglomerate_clone>(p, false, true);
    records_.push_back(std::make_unique<clone_record>());
    std::memset(records_.back().get(), 0, sizeof(clone_record));
    records_.back()->source = source->handle;
    records_.back()->users = 1;
    c->record = records_.back().get();
    return c;
  }

 private:
  std::vector<entity_base*> made_;
  std::vector<std::unique_ptr<matrix4x4>> pos_;
  std::vector<std::unique_ptr<std::vector<entity_base*>>> member_lists_;
  std::vector<std::unique_ptr<clone_record>> records_;
};

class fixture : public entity_test::world_fixture {
 protected:
  entities made;
};

}  // namespace anchor_test
