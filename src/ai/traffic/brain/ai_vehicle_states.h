#pragma once
// The small driving states: idle (stand with a light brake), stop (brake to
// a standstill), script (scripts set the controls), slim (the behaviour
// machine "base_vehicle_brain" sets them) and back-up (reverse out of a
// jam, then pull forward).

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "core/math/vector3d.h"

namespace slim {
class slim_vehicle_controller;
struct slim_machine;
}

class ai_vehicle_state_idle : public ai_vehicle_state {
 public:
  using ai_vehicle_state::ai_vehicle_state;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_idle; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;
};

class ai_vehicle_state_stop : public ai_vehicle_state {
 public:
  using ai_vehicle_state::ai_vehicle_state;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_stop; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;
};

class ai_vehicle_state_script : public ai_vehicle_state {
 public:
  using ai_vehicle_state::ai_vehicle_state;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_script; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;

  uint8_t power_brake = 0;
  uint8_t reverse = 0;
};

// The controller lives as long as the state and has the record as host.
class ai_vehicle_state_slim : public ai_vehicle_state {
 public:
  explicit ai_vehicle_state_slim(ai_vehicle_record* r);
  ~ai_vehicle_state_slim() override;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_slim; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;
  slim::slim_vehicle_controller* get_controller() const { return controller; }

  uint8_t power_brake = 0;
  uint8_t reverse = 0;

 private:
  slim::slim_vehicle_controller* controller;
  const slim::slim_machine* machine = nullptr;  // the machine it last ran
};

// Reverses for at most 1.7 s (or 16 m), then pulls forward until 2.2 s have
// passed, then ends.
class ai_vehicle_state_backup : public ai_vehicle_state {
 public:
  explicit ai_vehicle_state_backup(ai_vehicle_record* r);
  uint32_t get_kind() const override { return ai_vehicle_state_kind_backup; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override { end(); }

  vector3d start;
  float age = 0.0f;
};
