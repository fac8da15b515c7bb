// The drivers of a physical interface: how its velocity is kept and its
// motion integrated. The basic driver integrates the interface's own
// velocity and moves the owner; the prop and biped drivers hand velocity and
// forces to a rigid body or a ragdoll that moves the entity itself.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct physical_interface;

struct physical_interface_driver {
  virtual ~physical_interface_driver() = default;
  virtual void attach(physical_interface* pi) {}
  virtual bool integrate(physical_interface* pi, float dt, const matrix4x4& po, const vector3d& v, matrix4x4& po_out,
                         vector3d& v_out) = 0;
  virtual void commit(physical_interface* pi, float dt, const matrix4x4& po, const vector3d& v) = 0;
  virtual void add_velocity_change(physical_interface* pi, const vector3d& dv) = 0;
  virtual void apply_force_at(physical_interface* pi, const vector3d& force, const vector3d& position, float scale) {
    add_velocity_change(pi, force);
  }
  virtual void get_velocity(vector3d& out, physical_interface* pi) = 0;
  virtual void set_velocity(physical_interface* pi, const vector3d& v) = 0;
  virtual void detach(physical_interface* pi) {}
  virtual bool owns_velocity() const { return false; }
};

struct physical_interface_driver_basic final : physical_interface_driver {
  static physical_interface_driver_basic* instance();
  bool integrate(physical_interface* pi, float dt, const matrix4x4& po, const vector3d& v, matrix4x4& po_out,
                 vector3d& v_out) override;
  void commit(physical_interface* pi, float dt, const matrix4x4& po, const vector3d& v) override;
  void add_velocity_change(physical_interface* pi, const vector3d& dv) override;
  void get_velocity(vector3d& out, physical_interface* pi) override;
  void set_velocity(physical_interface* pi, const vector3d& v) override;
};

// The drivers of bodies that the physics world moves: no motion step and
// nothing to commit.
struct physical_interface_driver_body : physical_interface_driver {
  bool integrate(physical_interface*, float, const matrix4x4&, const vector3d&, matrix4x4&, vector3d&) override {
    return false;
  }
  void commit(physical_interface*, float, const matrix4x4&, const vector3d&) override {}
};

struct physical_interface_driver_prop final : physical_interface_driver_body {
  static physical_interface_driver_prop* instance();
  void add_velocity_change(physical_interface* pi, const vector3d& dv) override;
  void apply_force_at(physical_interface* pi, const vector3d& force, const vector3d& position, float scale) override;
  void get_velocity(vector3d& out, physical_interface* pi) override;
  void set_velocity(physical_interface* pi, const vector3d& v) override;
};

// One per interface while biped physics runs; its tuning pair (0.5, 1.0)
// comes from the biped state pool and goes back with its detach, which also
// deletes the driver.
struct physical_interface_driver_biped final : physical_interface_driver_body {
  static physical_interface_driver_biped* create();
  ~physical_interface_driver_biped() override;
  void add_velocity_change(physical_interface* pi, const vector3d& dv) override;
  void apply_force_at(physical_interface* pi, const vector3d& force, const vector3d& position, float scale) override;
  void get_velocity(vector3d& out, physical_interface* pi) override;
  void set_velocity(physical_interface* pi, const vector3d& v) override;
  void detach(physical_interface* pi) override;
  bool owns_velocity() const override { return true; }

  // The next set_velocity on this thread touches body 0 only. The flag is
  // per thread: jobs on several workers may set velocities at once.
  static void set_first_body_only();
  float get_tuning() const { return tuning != nullptr ? tuning[0] : 0.0f; }

  float* tuning = nullptr;  // two floats
};
