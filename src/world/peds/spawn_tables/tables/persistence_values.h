#pragma once
// The values a spawn item's script saves by name so that the encounter that
// respawns in its place can read them back: numbers, strings and vectors,
// singly or as arrays. Run-time objects, deleted through their base. The
// spawn table selection keeps the records that hold them.

#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class persistence_data_base {
 public:
  persistence_data_base() = default;
  persistence_data_base(const persistence_data_base&) = delete;
  persistence_data_base& operator=(const persistence_data_base&) = delete;
  virtual bool is_array() const { return false; }
  virtual bool is_vector3d() const { return false; }
  virtual bool is_str() const { return false; }
  virtual bool is_num() const { return false; }
  virtual ~persistence_data_base() = default;
};

class persistence_num : public persistence_data_base {
 public:
  explicit persistence_num(float v = 0.0f) : value(v) {}
  bool is_num() const override { return true; }
  float value;
};

class persistence_str : public persistence_data_base {
 public:
  persistence_str() = default;  // empty
  explicit persistence_str(const char* v) : value(v != nullptr ? v : "") {}
  bool is_str() const override { return true; }
  mString value;
};

class persistence_vector3d : public persistence_data_base {
 public:
  explicit persistence_vector3d(const vector3d& v = vector3d(0.0f, 0.0f, 0.0f)) : value(v) {}
  bool is_vector3d() const override { return true; }
  vector3d value;
};

class persistence_num_array : public persistence_data_base {
 public:
  bool is_array() const override { return true; }
  bool is_num() const override { return true; }
  std::vector<float> values;
};

class persistence_str_array : public persistence_data_base {
 public:
  bool is_array() const override { return true; }
  bool is_str() const override { return true; }
  std::vector<mString> values;
};

class persistence_vector3d_array : public persistence_data_base {
 public:
  bool is_array() const override { return true; }
  bool is_vector3d() const override { return true; }
  std::vector<vector3d> values;
};
