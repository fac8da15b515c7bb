/*
 * Supplies loadable objects whose fix-up, set-up and release a test can observe. The unmash
 * overrides take members in the order the image stores them and pass this on as the owner. The
 * hooks of test_shape record into static counters that persist from one test to the next.
 * register_test_classes has to run before a lookup by class hash can find these classes.
 */
#pragma once
// Small mashable classes for the tests of the fix-up: a base with a vector,
// a derived class with a string, an unrelated class, a class whose hash has
// the low byte 0xA1, and a holder with a pointer member and a pointer vector.

#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

namespace mash_test {

// Shared by the whole program, so a test calls reset before it counts. post_order keeps the ids of
// the first 16 post_unmash calls, while post goes on counting past them.
struct counters {
  static inline int post = 0;
  static inline int release = 0;
  static inline int destroyed = 0;
  static inline uint32_t post_order[16] = {};
  static void reset() {
    post = release = destroyed = 0;
    for (auto& v : post_order) v = 0;
  }
};

class test_shape : public mash_virtual_base {
  MASH_CLASS(test_shape, "test_shape", mash_virtual_base)
 public:
  test_shape() : id(0), values{} {}
  ~test_shape() override { ++counters::destroyed; }
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    mash_virtual_base::unmash(info, owner, section);
    values.unmash_count(info, this, section);
    values.unmash(info, this, section);
  }
  void post_unmash() override {
    if (counters::post < 16) counters::post_order[counters::post] = id;
    ++counters::post;
  }
  // Frees a block only if values grew after loading; elements still in the pack's bytes stay
  // there. The vector's words become 0 either way.
  void release_members() override {
    ++counters::release;
    values.release();
  }
  virtual uint32_t kind() const { return 1; }

  uint32_t id;
  mash_vector<uint32_t> values;
};
// 4 bytes of class table, 4 of id and 16 of vector, which holds only with 4-byte pointers.
static_assert(sizeof(test_shape) == 24);

class test_circle : public test_shape {
  MASH_CLASS_GLUE(test_circle, "test_circle", test_shape)
 public:
  test_circle() : radius(0) {}
  // Written out by hand so that name gets mString's in-place constructor; this constructor runs
  // over loaded bytes and must leave every field as it lies.
  explicit test_circle(mash_in_place_t t) : test_shape(t), name(mString::in_place_tag{}) {}
  // The base's vector is read before name, as in the image; swapping the calls would take the
  // bytes of one for the other. radius is plain data and needs no fix-up.
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    test_shape::unmash(info, owner, section);
    name.unmash(info, this, section);
  }
  uint32_t kind() const override { return 2; }

  float radius;
  mString name;
};
static_assert(sizeof(test_circle) == 40);

class test_other : public mash_virtual_base {
  MASH_CLASS(test_other, "test_other", mash_virtual_base)
 public:
  uint32_t x;
};

// string_hash("test_fill_138") = 0xF7536AA1: its first stored byte is 0xA1.
class test_fill_138 : public test_shape {
  MASH_CLASS(test_fill_138, "test_fill_138", test_shape)
 public:
  uint32_t kind() const override { return 3; }
};
// Changing the class name string changes the hash, and this stops the build before the 0xA1 byte
// is silently lost.
static_assert(test_fill_138::mash_class_hash == 0xF7536AA1u);

class test_holder : public mash_virtual_base {
  MASH_CLASS(test_holder, "test_holder", mash_virtual_base)
 public:
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    mash_read_object_pointer(child, info, this, section);
    shapes.unmash_count(info, this, section);
    shapes.unmash(info, this, section);
  }
  // Passes set-up on to the objects held, after their own fix-up in unmash. A null child is
  // skipped.
  void post_unmash() override {
    if (child) mash_construct_loaded(child);
    shapes.post_unmash_elements();
  }
  void release_members() override { shapes.clear(); }

  uint32_t flags;
  test_shape* child;
  mash_ptr_vector<test_shape> shapes;
};
static_assert(sizeof(test_holder) == 32);

// Builds an X in scratch only to have an object with the right class table to show the registry. X
// must fit in 256 bytes, and the pointer is good only during the call. No destructor runs, so
// counters::destroyed stays as it was.
template <class X>
void register_one() {
  alignas(16) unsigned char scratch[256];
  X::mash_construct_in_place(scratch);
  mash_class_registry::register_class(&X::mash_class_hash, reinterpret_cast<mash_virtual_base*>(scratch));
}

inline void register_test_classes() {
  register_one<test_shape>();
  register_one<test_circle>();
  register_one<test_other>();
  register_one<test_fill_138>();
  register_one<test_holder>();
}

}  // namespace mash_test
