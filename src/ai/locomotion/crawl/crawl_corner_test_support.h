#pragma once
// The corner tests' world for tests: a crawl room (convex solids, each
// optionally belonging to an entity) laid out as real collision, which the
// crawl layer's line probes meet through the engine's line checks; and a
// crawler (an actor with an ai_core holding a crawl layer and an ALS inode)
// whose ALS writes are recorded.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_math.h"
#include "fixtures/physics_data/crawl_rooms.h"
#include "fixtures/physics_data/hull_fixture.h"
#include "interfaces/standing_interface.h"
#include "physics/actor_collision_services.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace crawl_corner_test {

// A crawl room laid out as collision while it lives: its axis-aligned boxes
// of the static world as static box leaves, every other solid as a convex
// hull on an entity (a solid with an entity handle on that entity, placed
// where it stands; a slanted one on an entity of the room's own). The room
// is laid out again whenever a solid is added. A room made while another
// lives takes the collision world over until it goes, and then gives it back.
//
// Entity solids need the entity world of a test fixture; an entity that
// carries a solid must outlive the room.
class solid_world {
 public:
  solid_world() : previous_(current()) {
    current() = this;
    lay_out();
  }
  explicit solid_world(const crawl_room& r) : previous_(current()) {
    current() = this;
    room = r;
    lay_out();
  }
  ~solid_world() {
    take_down();
    physics_.reset();
    current() = previous_;
    if (previous_ != nullptr) previous_->lay_out();
  }
  solid_world(const solid_world&) = delete;
  solid_world& operator=(const solid_world&) = delete;

  solid_world& box(const vector3d& lo, const vector3d& hi, uint32_t entity = 0) {
    room.box(lo, hi, entity);
    lay_out();
    return *this;
  }
  solid_world& cut_box(const vector3d& lo, const vector3d& hi, const vector3d& normal, const vector3d& through) {
    room.cut_box(lo, hi, normal, through);
    lay_out();
    return *this;
  }

  bool ok() const { return ok_; }
  // The line checks made in the room since it was laid out or last cleared:
  // each check visits the room's one region of static collision (the
  // solids' bounds grown by 60) once, and those visits are counted.
  uint32_t line_checks() const { return checks_; }
  void clear_line_checks() { checks_ = 0; }

  crawl_room room;

 private:
  static solid_world*& current() {
    static solid_world* the = nullptr;
    return the;
  }
  // The region records' static roots, answered by the loaded world and
  // counted.
  static const void* counted_root(const void* region) {
    solid_world* w = current();
    ++w->checks_;
    return w->inner_.static_root(region);
  }

  void take_down() {
    counting_.reset();
    statics_.reset();
    for (actor* a : carriers_) {
      entity_grid_remove(a);
      a->colgeom = nullptr;
    }
    carriers_.clear();
    own_.clear();
    hulls_.clear();
    if (previous_ == nullptr) the_entity_grid().clear();
  }

  void lay_out() {
    take_down();
    ok_ = true;
    for (const crawl_room_solid& s : room.solids) {
      if (s.axis_box && s.entity == 0) continue;
      // The engine's answers for the bodies the grid files (bounds, kind).
      if (physics_ == nullptr)
        physics_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, actor_body_query_services());
      actor* a = nullptr;
      if (s.entity != 0) {
        entity_base* e = static_cast<entity_base*>(entity_from_handle(s.entity));
        a = e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
      } else {
        const std::string name = "crawl_room_solid_" + std::to_string(own_.size());
        own_.push_back(std::make_unique<actor>(string_hash(name.c_str()), 0));
        a = own_.back().get();
        a->set_abs_position(vector3d(0, 0, 0));
      }
      if (a == nullptr) {
        ok_ = false;
        continue;
      }
      // The hull about the carrier's origin (carriers stand unturned).
      vector3d at;
      a->get_abs_position(at);
      std::vector<vector3d> points = s.corners();
      for (vector3d& p : points) p = vector3d_sub(p, at);
      hulls_.push_back(std::make_unique<test_hull>(points));
      cg_convex_hull& g = hulls_.back()->geometry;
      g.owner = a;
      g.geometry_flags |= 0x2;  // dynamic collision: the line checks' entities
      a->colgeom = &g;
      a->flags |= entity_base::flag_collisions;
      entity_grid_update(a);
      carriers_.push_back(a);
    }
    statics_ = std::make_unique<static_world_test::loaded_world>(room.leaves(), 60.0f);
    if (!statics_->ok()) ok_ = false;
    inner_ = region_records();
    region_record_services counting = inner_;
    counting.static_root = &counted_root;
    counting_ = std::make_unique<scoped_install<region_record_services>>(region_records, counting);
    checks_ = 0;
  }

  solid_world* previous_;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_;
  std::unique_ptr<static_world_test::loaded_world> statics_;
  region_record_services inner_{};
  std::unique_ptr<scoped_install<region_record_services>> counting_;
  std::vector<std::unique_ptr<test_hull>> hulls_;
  std::vector<std::unique_ptr<actor>> own_;
  std::vector<actor*> carriers_;
  uint32_t checks_ = 0;
  bool ok_ = true;
};

// What the crawler's ALS inode was given (the last value per variable).
struct als_record {
  std::map<uint32_t, float> floats;
  std::map<uint32_t, vector3d> vectors;
};
inline als_record* recording = nullptr;

class crawler_actor : public actor {
 public:
  crawler_actor() : actor(string_hash("crawl_corner_crawler"), 0), watch_(combat_hero, watcher()) {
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
  static combat_hero_services watcher() {
    combat_hero_services w = combat_hero();
    w.float_written = [](const als_inode*, uint32_t index, float value, int32_t) {
      if (recording) recording->floats[index] = value;
    };
    w.vector_written = [](const als_inode*, uint32_t index, const vector3d& value, int32_t) {
      if (recording) recording->vectors[index] = value;
    };
    return w;
  }
  scoped_install<combat_hero_services> watch_;
};

}  // namespace crawl_corner_test
