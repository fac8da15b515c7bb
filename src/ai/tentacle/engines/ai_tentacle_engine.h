// The engines that drive a tentacle's control points: strikes toward a
// target, swirling strikes, dangles, follows, slack ropes and the web curl.
// A tentacle keeps them as a stack and runs only the newest; an engine says
// when it has finished and is then removed, so the one below resumes. Each
// answers a kind number that the script functions check before they touch an
// engine's settings. Rope engines leave the physics to a tentacle_rope.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
struct tentacle_state;
struct tentacle_rope;
struct tentacle_engine_stack;

// The next engine id, never 0; taken under its own lock.
uint32_t tentacle_engine_next_id();

class ai_tentacle_engine {
 public:
  // The tentacle may be given later: add_engine binds an engine made
  // without one.
  explicit ai_tentacle_engine(tentacle_state* t = nullptr);
  virtual ~ai_tentacle_engine();
  ai_tentacle_engine(const ai_tentacle_engine&) = delete;
  ai_tentacle_engine& operator=(const ai_tentacle_engine&) = delete;

  virtual int32_t get_kind() const = 0;
  int32_t get_type() const { return get_kind(); }
  // Takes the engine (heap-allocated) that runs after this one each frame.
  void set_sub_engine(ai_tentacle_engine* e);
  // One frame; true when the engine has finished.
  virtual bool update(float dt, bool nested) = 0;
  virtual void shift(const vector3d& delta) {}
  virtual void reverse() {}
  // Called once the engine is on a tentacle's stack.
  virtual void on_bound() {}
  // The engine's length setting; what it means is each engine's.
  virtual void set_length(float length) { length_setting = length; }
  virtual float get_length() const { return length_setting; }

  // The rope's settings behind the script getters and setters; zero or
  // nothing without a rope.
  vector3d get_gravity() const;
  void set_gravity(const vector3d& g);
  float get_drag() const;
  void set_drag(float d);
  float get_elasticity() const;
  void set_elasticity(float e);
  virtual tentacle_rope* get_rope() const { return nullptr; }

  ai_tentacle_engine* next;
  ai_tentacle_engine* previous;
  tentacle_engine_stack* stack;
  uint32_t id;
  tentacle_state* tentacle;
  ai_tentacle_engine* sub_engine;
  float length_setting = 0.0f;

 protected:
  // Runs the sub-engine with nested on; deletes it when it finishes.
  void update_sub_engine(float dt);
};

// A strike: the end flies to the target and the chain follows it.
class ai_tentacle_strike : public ai_tentacle_engine {
 public:
  static constexpr int32_t kind = 1;
  using ai_tentacle_engine::ai_tentacle_engine;
  int32_t get_kind() const override { return kind; }
  // point_limit -1: every point follows the end.
  void configure(const vector3d& target_point, float speed_value, int32_t point_limit_value);
  bool update(float dt, bool nested) override;
  void shift(const vector3d& delta) override;

  vector3d target{0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  int32_t point_limit = -1;
};

// A strike that swirls on its way to the target.
class ai_tentacle_swirl_strike : public ai_tentacle_engine {
 public:
  static constexpr int32_t kind = 2;
  using ai_tentacle_engine::ai_tentacle_engine;
  int32_t get_kind() const override { return kind; }
  // Speed, acceleration and swirl radius; the distance starts at 0.
  void configure(const vector3d& target_point, float speed_value, float acceleration_value, float radius);
  // The target can move while the strike runs.
  void set_target(const vector3d& target_point) { target = target_point; }
  bool update(float dt, bool nested) override;
  void shift(const vector3d& delta) override;

  vector3d target{0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  float swirl_radius = 0.0f;
  float travelled = 0.0f;
  float acceleration = 0.0f;
  // The three configured values as given (speed, acceleration, radius).
  float values[3] = {0.0f, 0.0f, 0.0f};
};

// The rope engines: the rope's particles follow the tentacle's points.
class ai_tentacle_dangle_old : public ai_tentacle_engine {
 public:
  static constexpr int32_t kind = 5;
  using ai_tentacle_engine::ai_tentacle_engine;
  ~ai_tentacle_dangle_old() override;
  int32_t get_kind() const override { return kind; }
  bool update(float dt, bool nested) override;
  void shift(const vector3d& delta) override;
  void reverse() override;
  void set_length(float total) override;
  float get_length() const override;
  tentacle_rope* get_rope() const override { return rope; }

  // A rope over the tentacle's anchor, points and end (length < 0: the
  // rope's own segment lengths).
  void init_rope(float length, const vector3d& gravity_vector, bool write_end_flag, bool collide);

  tentacle_rope* rope = nullptr;
  uint8_t write_end = 1;
  uint8_t write_anchor = 0;
  uint8_t feed_points = 1;
};

// A rope end hanging under gravity from the tentacle's anchor that wiggles
// its points about the line from the first to the last.
class ai_tentacle_dangle : public ai_tentacle_engine {
 public:
  static constexpr int32_t kind = 5;
  explicit ai_tentacle_dangle(tentacle_state* t = nullptr);
  // Made before it is bound: the length and the gravity wait for on_bound.
  ai_tentacle_dangle(float length, const vector3d& gravity_vector);
  ~ai_tentacle_dangle() override;
  int32_t get_kind() const override { return kind; }
  void configure(float length, const vector3d& gravity_vector, bool write_end_flag, bool collide);
  bool update(float dt, bool nested) override;
  void on_bound() override;
  void shift(const vector3d& delta) override;
  void reverse() override;
  void set_length(float total) override;
  float get_length() const override;
  tentacle_rope* get_rope() const override { return rope; }
  // False pins the first rope particle, true frees it.
  void set_root_free(bool on);
  // Clearing the flag byte pins the rope's first particle so the rope hangs
  // from the anchor again.
  void clear_flag_byte() {
    flag_byte = 0;
    first_point_pinned = 1;
    set_root_free(false);
  }

  tentacle_rope* rope = nullptr;
  float age = 0.0f;
  float phase = 0.0f;
  uint8_t side = 0;
  uint8_t write_end = 1;
  uint8_t root_free = 0;
  uint8_t last_flag = 1;
  uint8_t write_anchor = 0;
  uint8_t feed_points = 1;

  vector3d gravity{0.0f, 0.0f, 0.0f};        // the engine's own pull
  vector3d point_gravity{0.0f, 0.0f, 0.0f};  // the point simulation's
  uint8_t flag_byte = 1;
  uint8_t first_point_pinned = 0;
  uint8_t pending = 0;  // configured before it was bound
};

// A rope whose end follows an attach entity, with slack on its length.
class ai_tentacle_follow : public ai_tentacle_dangle_old {
 public:
  static constexpr int32_t kind = 6;
  using ai_tentacle_dangle_old::ai_tentacle_dangle_old;
  int32_t get_kind() const override { return kind; }
  void configure(float slack_value, float drag_value, const vector3d& gravity_vector, entity_handle attach,
                 bool collide, bool write_end_flag);
  bool update(float dt, bool nested) override;
  void on_bound() override;
  virtual void adjust_length();
  virtual float get_slack() const { return slack; }
  virtual void set_slack(float v) { slack = v > 0.0f ? v : 0.0f; }
  void set_follow_drag(float value);
  // The end's current place is kept as the offset in the entity's frame.
  void set_attach_entity(entity_handle h);
  void set_attach_entity_offset(entity_handle h, const vector3d& offset);

  float drag = 0.0f;
  float slack = 0.0f;
  entity_handle attach_entity = 0;
  vector3d end_offset{0.0f, 0.0f, 0.0f};

 protected:
  // Settings of a configure made before the engine was bound.
  struct pending_setup {
    uint8_t set;
    uint8_t collide;
    uint8_t write_end;
    vector3d gravity;
  } pending{0, 0, 0, {0.0f, 0.0f, 0.0f}};
};

// A follow rope with a total length: slack while its ends are nearer.
class ai_tentacle_slack : public ai_tentacle_follow {
 public:
  static constexpr int32_t kind = 7;
  using ai_tentacle_follow::ai_tentacle_follow;
  int32_t get_kind() const override { return kind; }
  void configure(float length, float drag_value, const vector3d& gravity_vector, entity_handle attach = 0,
                 bool collide = false, bool write_end_flag = false);
  void adjust_length() override;
  float get_slack() const override { return 0.0f; }
  void set_slack(float) override {}
  void set_length(float total) override;
  float get_length() const override { return rope_length; }

  float rope_length = 0.0f;
  // The slack of the last length update: 0 taut, up to 1 fully slack.
  float slack_fraction = 0.0f;
  // The configured length and drag, and the gravity, as given.
  float settings[2] = {0.0f, 0.0f};
  vector3d gravity{0.0f, 0.0f, 0.0f};
  // Set by the web line. TODO(hero): what reads it is given nowhere, so the
  // slack step leaves it unread.
  float second_setting = 0.0f;
};

// The curl of a web line: a rope that bends into loops or a helix when the
// owner slows down and straightens at speed.
class ai_tentacle_web_curly : public ai_tentacle_dangle_old {
 public:
  static constexpr int32_t kind = 8;
  using ai_tentacle_dangle_old::ai_tentacle_dangle_old;
  ~ai_tentacle_web_curly() override = default;
  int32_t get_kind() const override { return kind; }
  // Bound to the owner with the rope's drag and elasticity (100, 8000).
  void bind(entity_base* e);
  void configure(entity_base* e) { bind(e); }
  bool update(float dt, bool nested) override;
  void on_bound() override;
  void collapse();
  // A new curl is chosen at the next update.
  void reset() {
    mode = -1;
    ++resets;
  }

  entity_base* entity = nullptr;
  std::vector<vector3d> shape;
  vector3d axis{0.0f, 0.0f, 1.0f};
  float blend = 0.0f;
  float turns = 1.0f;
  int32_t mode = 0;
  float constants[2] = {0.0f, 0.0f};
  uint32_t resets = 0;
};
