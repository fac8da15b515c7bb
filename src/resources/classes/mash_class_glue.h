#pragma once
// Per-class glue of a mashable class, and the seam through which a built
// class joins the class registry.
//
// Writing a mashable class X (direct base B, both listed in mash_classes.txt):
//
//   class X : public B {
//     MASH_CLASS(X, "full::name_of_X", B)
//    public:
//     void unmash(mash_info& info, void* owner, uint32_t section) override;  // when X has members to fix
//     ...members: plain fields, mash_vector, mash_ptr_vector, explicit padding...
//   };
//
// - The name is the text the class is hashed by: the full name with its
//   namespace or enclosing class and "::" ("als::state_machine_shared");
//   effect-library classes drop "Ise::" ("CamShake").
// - MASH_CLASS gives X the in-place constructor X(mash_in_place_t), which
//   writes no member. Members must therefore have trivial default
//   construction and no default member initialisers. A class with members that
//   need their own in-place form (mString(mString::in_place_tag)) uses
//   MASH_CLASS_GLUE instead and writes the constructor itself:
//     explicit X(mash_in_place_t t) : B(t), name(mString::in_place_tag{}) {}
// - Bind the class once before the registry is filled: the area that builds X
//   calls mash_bind_class<X>() from its binding function (bind_<area>_mash_classes),
//   which the world's construction runs before register_mash_classes. A class
//   bound after the registry was filled is registered at once.
//   mash_bind_class checks at compile time that X is listed and that its
//   direct base is the listed one.
// - The glue itself checks at compile time that sizeof(X) equals the size
//   listed for X's name (names not in the list, as in tests, are not checked).
//   A listed size of 0 fails too: record sizeof(X) in mash_classes.txt and
//   regenerate. Where the list's size is the stored image's, the layout must
//   match it, not the other way round.

#include <cstdint>
#include <type_traits>

#include "resources/classes/mash_class_table.h"
#include "resources/mash/mash_virtual_base.h"

#define MASH_CLASS_GLUE(X, NAME, BASE)                                                  \
 public:                                                                                \
  using mash_base_class = BASE;                                                         \
  static constexpr const char* mash_class_name = NAME;                                  \
  static constexpr uint32_t mash_class_hash = ::mash_name_hash(NAME);                   \
  uint32_t get_class_hash() const override { return mash_class_hash; }                  \
  bool derives_from(uint32_t hash) const override { return ::mash_chain_has<BASE>(hash); } \
  uint32_t get_size() const override {                                                  \
    static_assert(::mash_class_listed_size_is(mash_class_hash, sizeof(X)),              \
                  "sizeof differs from the size in mash_classes.txt (record it there)"); \
    return sizeof(X);                                                                   \
  }                                                                                     \
  static void mash_construct_in_place(void* at) { ::new (at) X(::mash_in_place); }      \
                                                                                        \
 private:

#define MASH_CLASS(X, NAME, BASE)                       \
  MASH_CLASS_GLUE(X, NAME, BASE)                        \
 public:                                                \
  explicit X(::mash_in_place_t in_place) : BASE(in_place) {} \
                                                        \
 private:

// Builds a class's object over bytes (only its class table is written).
using mash_construct_fn = void (*)(void* at);

// Records the in-place constructor of a listed class; see the notes above.
// False when the hash is not a registered class of the list.
bool mash_class_bind(uint32_t hash, mash_construct_fn construct);

template <class X>
bool mash_bind_class() {
  static_assert(std::is_base_of_v<mash_virtual_base, X>);
  constexpr int32_t row = mash_class_table_index(X::mash_class_hash);
  static_assert(row >= 0, "class is not in mash_classes.txt");
  constexpr mash_class_info info = mash_class_table[row < 0 ? 0 : row];
  static_assert(info.registered, "class is listed as an abstract base");
  static_assert(info.base_hash == X::mash_base_class::mash_class_hash,
                "direct base differs from mash_classes.txt");
  static_assert(info.size == sizeof(X), "size differs from mash_classes.txt");
  static_assert(sizeof(X) <= 8192, "registration builds each class in an 8192-byte block");
  return mash_class_bind(X::mash_class_hash, &X::mash_construct_in_place);
}
