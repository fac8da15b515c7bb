#pragma once
// The corner tests' world for tests: a crawl room (convex solids, each
// optionally belonging to an entity) answering the crawl layer's line
// probes; and a crawler (an actor with an ai_core holding a crawl layer and
// an ALS inode) whose ALS writes are recorded.

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "fixtures/physics_data/crawl_rooms.h"
#include "interfaces/standing/standing_interface.h"

namespace crawl_corner_test {

// A crawl room answering the corner tests' line probes while it lives, every
// line checked recorded in order.
class solid_world {
 public:
  solid_world() : previous_(current()), install_(crawl_corner_probes, crawl_corner_services{line_check}) {
    current() = this;
  }
  explicit solid_world(const crawl_room& r) : solid_world() { room = r; }
  ~solid_world() { current() = previous_; }
  solid_world(const solid_world&) = delete;
  solid_world& operator=(const solid_world&) = delete;

  solid_world& box(const vector3d& lo, const vector3d& hi, uint32_t entity = 0) {
    room.box(lo, hi, entity);
    return *this;
  }
  solid_world& cut_box(const vector3d& lo, const vector3d& hi, const vector3d& normal, const vector3d& through) {
    room.cut_box(lo, hi, normal, through);
    return *this;
  }

  crawl_room room;
  std::vector<line_info> probes;  // every line checked, in order

 private:
  static solid_world*& current() {
    static solid_world* the = nullptr;
    return the;
  }
  static bool line_check(line_info& line) {
    solid_world* w = current();
    const bool hit = w->room.line_check(line);
    w->probes.push_back(line);
    return hit;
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
  // At the room's start, moving.
  void start_in(const crawl_room& room) {
    place(room.at, room.up, room.facing);
    moving();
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
