// Parameter values: one named, typed value each (a float, an int, a name
// hash, a vector, a float with variance, a string, a parameter block, an
// entity handle or a raw pointer). Parameter lists (param_list.h) hold them
// sorted by name. Values load in place from pack data or are made at run
// time by the list's setters. Reading a value through a getter of another
// kind gives that getter's default; setting it through a setter of another
// kind does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"

// A float drawn uniformly from [base - variance, base + variance].
struct float_variance {
  float base;
  float variance;

  // One draw of the C runtime's rand(), whose state is the calling thread's
  // own: a job drawing on a worker never moves the main thread's sequence.
  float random_value() const;
};
static_assert(sizeof(float_variance) == 8);

// The base of the blocks a class value owns (its factory is
// create_param_block_from_hash in param_list.h).
class param_block_creatable_class : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "param_block_creatable_class";
  static constexpr uint32_t mash_class_hash = mash_name_hash("param_block_creatable_class");
  param_block_creatable_class() {}
  explicit param_block_creatable_class(mash_in_place_t t) : mash_virtual_base(t) {}
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }
};

enum param_kind : uint32_t {
  PARAM_FLOAT = 0,
  PARAM_INT = 1,
  PARAM_HASH = 2,
  PARAM_VECTOR3D = 3,
  PARAM_FLOAT_VARIANCE = 4,
  PARAM_STRING = 5,
  PARAM_CLASS = 6,
  PARAM_ENTITY = 7,
  PARAM_POINTER = 8,
  // What a list answers as the kind of a name it does not hold.
  PARAM_ABSENT = 9,
};

// The kind of the value class with that class hash; PARAM_ABSENT for a class
// that is not one of the nine.
uint32_t param_kind_of_class(uint32_t class_hash);

class param_base : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "param_base";
  static constexpr uint32_t mash_class_hash = mash_name_hash("param_base");
  explicit param_base(uint32_t name_hash) : name(name_hash) {}
  explicit param_base(mash_in_place_t t) : mash_virtual_base(t) {}
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }
  uint32_t get_size() const override { return 12; }

  // Takes the value of a parameter of the same kind; name and kind stay. A
  // parameter of another kind changes nothing (its getters would only give
  // their defaults).
  virtual void assign(const param_base& other) = 0;
  // A new value of the same class, name and value on the heap (null when
  // the heap has none).
  virtual param_base* clone() const = 0;

  virtual float get_float() const { return 0.0f; }
  virtual int32_t get_int() const { return 0; }
  virtual uint32_t* get_hash(uint32_t* out) const {
    *out = 0;
    return out;
  }
  virtual const vector3d& get_vector3d() const;
  virtual const float_variance& get_float_variance() const;
  virtual const mString& get_string() const;
  virtual param_block_creatable_class* get_class() const { return nullptr; }
  virtual const uint32_t& get_entity() const;
  virtual void* get_pointer() const { return nullptr; }

  virtual void set_float(float) {}
  virtual void set_int(int32_t) {}
  virtual void set_hash(uint32_t) {}
  virtual void set_vector3d(const vector3d&) {}
  virtual void set_float_variance(const float_variance&) {}
  virtual void set_string(const mString&) {}
  virtual void set_class_by_hash(uint32_t) {}
  virtual param_block_creatable_class* set_class_copy(const param_block_creatable_class&) { return nullptr; }
  virtual void set_entity(uint32_t) {}
  virtual void set_pointer(void*) {}

  virtual bool equals(const param_base& other) const = 0;

  uint32_t kind;  // param_kind
  uint32_t name;  // string_hash of the parameter's name
};
static_assert(sizeof(param_base) == 12);
static_assert(offsetof(param_base, kind) == 4);
static_assert(offsetof(param_base, name) == 8);

// The glue every value class shares: class hash, size, in-place form.
#define PARAM_VALUE_CLASS(X, NAME) MASH_CLASS_GLUE(X, NAME, param_base)

class param_float : public param_base {
  PARAM_VALUE_CLASS(param_float, "param_float")

 public:
  explicit param_float(mash_in_place_t t) : param_base(t) {}
  param_float(uint32_t name_hash, float v) : param_base(name_hash), value(v) { kind = PARAM_FLOAT; }
  void assign(const param_base& other) override {
    if (other.kind == kind) value = other.get_float();
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  float get_float() const override { return value; }
  void set_float(float v) override { value = v; }

  float value;
};

class param_int : public param_base {
  PARAM_VALUE_CLASS(param_int, "param_int")

 public:
  explicit param_int(mash_in_place_t t) : param_base(t) {}
  param_int(uint32_t name_hash, int32_t v) : param_base(name_hash), value(v) { kind = PARAM_INT; }
  void assign(const param_base& other) override {
    if (other.kind == kind) value = other.get_int();
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  int32_t get_int() const override { return value; }
  void set_int(int32_t v) override { value = v; }

  int32_t value;
};

class param_hash : public param_base {
  PARAM_VALUE_CLASS(param_hash, "param_hash")

 public:
  explicit param_hash(mash_in_place_t t) : param_base(t) {}
  param_hash(uint32_t name_hash, uint32_t v) : param_base(name_hash), value(v) { kind = PARAM_HASH; }
  void assign(const param_base& other) override {
    if (other.kind == kind) other.get_hash(&value);
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  uint32_t* get_hash(uint32_t* out) const override {
    *out = value;
    return out;
  }
  void set_hash(uint32_t v) override { value = v; }

  uint32_t value;  // string_hash
};

class param_vector3d : public param_base {
  PARAM_VALUE_CLASS(param_vector3d, "param_vector3d")

 public:
  explicit param_vector3d(mash_in_place_t t) : param_base(t) {}
  param_vector3d(uint32_t name_hash, const vector3d& v) : param_base(name_hash), value(v) { kind = PARAM_VECTOR3D; }
  void assign(const param_base& other) override {
    if (other.kind == kind) value = other.get_vector3d();
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  const vector3d& get_vector3d() const override { return value; }
  void set_vector3d(const vector3d& v) override { value = v; }

  vector3d value;
};

class param_float_variance : public param_base {
  PARAM_VALUE_CLASS(param_float_variance, "param_float_variance")

 public:
  explicit param_float_variance(mash_in_place_t t) : param_base(t) {}
  param_float_variance(uint32_t name_hash, const float_variance& v) : param_base(name_hash), value(v) {
    kind = PARAM_FLOAT_VARIANCE;
  }
  void assign(const param_base& other) override {
    if (other.kind == kind) value = other.get_float_variance();
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  const float_variance& get_float_variance() const override { return value; }
  void set_float_variance(const float_variance& v) override { value = v; }

  float_variance value;
};

class param_string : public param_base {
  PARAM_VALUE_CLASS(param_string, "param_string")

 public:
  explicit param_string(mash_in_place_t t) : param_base(t), value(mString::in_place_tag{}) {}
  param_string(uint32_t name_hash, const mString& v) : param_base(name_hash), value(v) { kind = PARAM_STRING; }
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void assign(const param_base& other) override {
    if (other.kind == kind) replace_text(other.get_string());
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  const mString& get_string() const override { return value; }
  void set_string(const mString& v) override { replace_text(v); }

  mString value;

 private:
  // A reader on another thread may still hold the old text's characters
  // (the list getters hand them out): an owned old text is kept until the
  // frame ends (param_texts_frame_purge) and the new one is a fresh copy,
  // never written over the old.
  void replace_text(const mString& text);
};

class param_class : public param_base {
  PARAM_VALUE_CLASS(param_class, "param_class")

 public:
  explicit param_class(mash_in_place_t t) : param_base(t) {}
  // A new block of the source's class, filled by its copy_from.
  param_class(uint32_t name_hash, const param_block_creatable_class* source);
  ~param_class() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void assign(const param_base& other) override;
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  param_block_creatable_class* get_class() const override { return value; }
  // A value that already holds a block keeps it (it may lie in pack data).
  void set_class_by_hash(uint32_t class_hash) override;
  param_block_creatable_class* set_class_copy(const param_block_creatable_class& source) override;

  param_block_creatable_class* value;  // owned; null: no block
};

class param_entity : public param_base {
  PARAM_VALUE_CLASS(param_entity, "param_entity")

 public:
  explicit param_entity(mash_in_place_t t) : param_base(t) {}
  param_entity(uint32_t name_hash, uint32_t v) : param_base(name_hash), value(v) { kind = PARAM_ENTITY; }
  void assign(const param_base& other) override {
    if (other.kind == kind) value = other.get_entity();
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  const uint32_t& get_entity() const override { return value; }
  void set_entity(uint32_t v) override { value = v; }

  uint32_t value;  // entity handle; 0: none
};

class param_pointer : public param_base {
  PARAM_VALUE_CLASS(param_pointer, "param_pointer")

 public:
  explicit param_pointer(mash_in_place_t t) : param_base(t) {}
  param_pointer(uint32_t name_hash, void* v) : param_base(name_hash), value(v) { kind = PARAM_POINTER; }
  void assign(const param_base& other) override {
    if (other.kind == kind) value = other.get_pointer();
  }
  param_base* clone() const override;
  bool equals(const param_base& other) const override;
  void* get_pointer() const override { return value; }
  void set_pointer(void* v) override { value = v; }

  void* value;  // not owned, never followed
};

static_assert(sizeof(param_float) == 16 && sizeof(param_int) == 16 && sizeof(param_hash) == 16);
static_assert(sizeof(param_vector3d) == 24 && sizeof(param_float_variance) == 20);
static_assert(sizeof(param_string) == 24 && sizeof(param_class) == 16);
static_assert(sizeof(param_entity) == 16 && sizeof(param_pointer) == 16);

// Binds the nine value classes to the class registry.
void bind_param_mash_classes();

// Frees the string values' texts replaced since the last call. The frame
// calls it at its start, when no job runs and no reader of the frame before
// holds a text any longer.
void param_texts_frame_purge();
// Replaced texts waiting for the purge.
uint32_t param_texts_retired();
