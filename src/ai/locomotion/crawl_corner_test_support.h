#pragma once
// The corner tests' world for tests: convex solids (boxes, slabs under a
// slope) answering the crawl layer's line probes, each solid optionally
// belonging to an entity; and a crawler (an actor with an ai_core holding a
// crawl layer and an ALS inode) whose ALS writes are recorded.

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl_layer_inode.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/standing/standing_interface.h"

namespace crawl_corner_test {

struct half_space {
  vector3d normal;  // unit, out of the solid
  float offset;     // normal . p on the face
};

struct solid {
  std::vector<half_space> faces;
  uint32_t entity = 0;  // handle of the owning entity, 0 for the static world
};

class solid_world {
 public:
  solid_world() : previous_(current()), install_(crawl_corner_probes, crawl_corner_services{line_check}) {
    current() = this;
  }
  ~solid_world() { current() = previous_; }
  solid_world(const solid_world&) = delete;
  solid_world& operator=(const solid_world&) = delete;

  // An axis-aligned box between the two corners.
  solid& box(const vector3d& lo, const vector3d& hi, uint32_t entity = 0) {
    solid s;
    s.entity = entity;
    s.faces = {{{1, 0, 0}, hi.x}, {{-1, 0, 0}, -lo.x}, {{0, 1, 0}, hi.y},
               {{0, -1, 0}, -lo.y}, {{0, 0, 1}, hi.z}, {{0, 0, -1}, -lo.z}};
    solids.push_back(s);
    return solids.back();
  }
  // The region below a face through `through` with the given outward normal,
  // cut to the box between the corners.
  solid& cut_box(const vector3d& lo, const vector3d& hi, const vector3d& normal, const vector3d& through) {
    solid& s = box(lo, hi);
    vector3d n = normal;
    n.normalize();
    s.faces.push_back({n, vector3d_dot(n, through)});
    return s;
  }

  std::vector<solid> solids;
  std::vector<line_info> probes;  // every line checked, in order

 private:
  static solid_world*& current() {
    static solid_world* the = nullptr;
    return the;
  }
  // The first face the segment enters; a segment starting inside a solid
  // does not hit it.
  static bool enter(const solid& s, const vector3d& a, const vector3d& b, float& t_hit, vector3d& n_hit) {
    const vector3d d = vector3d_sub(b, a);
    float t_in = 0.0f, t_out = 1.0f;
    bool outside = false;
    for (const half_space& f : s.faces) {
      const float denom = vector3d_dot(f.normal, d);
      const float dist = vector3d_dot(f.normal, a) - f.offset;
      if (dist > 0.0f) outside = true;
      if (std::fabs(denom) < 1e-9f) {
        if (dist > 0.0f) return false;
        continue;
      }
      const float t = -dist / denom;
      if (denom < 0.0f) {
        if (t > t_in) {
          t_in = t;
          n_hit = f.normal;
        }
      } else if (t < t_out) {
        t_out = t;
      }
    }
    if (!outside || !(t_in > 0.0f) || t_in > t_out) return false;
    t_hit = t_in;
    return true;
  }
  static bool line_check(line_info& line) {
    solid_world* w = current();
    float best = 2.0f;
    vector3d normal;
    uint32_t entity = 0;
    for (const solid& s : w->solids) {
      float t;
      vector3d n;
      if (enter(s, line.start, line.end, t, n) && t < best) {
        best = t;
        normal = n;
        entity = s.entity;
      }
    }
    if (best <= 1.0f) {
      line.set_hit(vector3d_add_scaled(line.start, vector3d_sub(line.end, line.start), best), normal, entity);
    } else {
      line.clear_collision();
      line.hit_position = line.end;
    }
    w->probes.push_back(line);
    return line.collided != 0;
  }

  solid_world* previous_;
  scoped_install<crawl_corner_services> install_;
};

// What the crawler's ALS inode was given (the last value per variable).
struct als_record {
  std::map<uint32_t, float> floats;
  std::map<uint32_t, vector3d> vectors;
};
inline als_record* recording = nullptr;

class crawler_actor : public actor {
 public:
  crawler_actor() : actor(string_hash("crawl_corner_crawler"), 0), watch_(als_inode_watch, watcher()) {
    core = std::make_unique<ai_core>();
    core->owner = this;
    holder.core = core.get();
    ai_holder = &holder;
    layer = static_cast<crawl_layer_inode*>(core->add_inode(new crawl_layer_inode()));
    als = static_cast<als_inode*>(core->add_inode(new als_inode()));
    recording = &record;
  }
  ~crawler_actor() override {
    recording = nullptr;
    ai_holder = nullptr;
    core.reset();
  }

  // At the point, up and facing as given (facing made square to up).
  void place(const vector3d& at, const vector3d& up, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    set_abs_po(m);
  }
  // A pending step of the motion driver along the actor's forward axis.
  void moving(float step = 0.1f) {
    reset_motion();
    apply_relative_translation(vector3d_scale(po_axis(*world_po, 2), step), 1.0f / 30.0f);
  }
  void player_crawl(bool on) {
    standing_interface* s = create_standing_interface_on_demand(this);
    s->set_bit(standing_interface::flag_adv_stand_test, on);
  }
  vector3d position() const { return po_axis(*world_po, 3); }

  ::ai_holder holder{};
  std::unique_ptr<ai_core> core;
  crawl_layer_inode* layer = nullptr;
  als_inode* als = nullptr;
  als_record record;

 private:
  static als_inode_watch_services watcher() {
    als_inode_watch_services w = als_inode_watch();
    w.float_written = [](const als_inode*, uint32_t index, float value, int32_t) {
      if (recording) recording->floats[index] = value;
    };
    w.vector_written = [](const als_inode*, uint32_t index, const vector3d& value, int32_t) {
      if (recording) recording->vectors[index] = value;
    };
    return w;
  }
  scoped_install<als_inode_watch_services> watch_;
};

}  // namespace crawl_corner_test
