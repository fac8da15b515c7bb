#include "resources/params/param_values.h"

#include <cstring>
#include <new>

#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "crt/crt.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"

namespace {

const vector3d zero_vector(0.0f, 0.0f, 0.0f);
const float_variance zero_variance = {0.0f, 0.0f};
const uint32_t no_entity = 0;

// The empty text every string getter of another kind answers.
const mString& empty_string() {
  static const mString empty;
  return empty;
}

// String texts replaced while a reader may still hold them, oldest last. A
// node keeps the replaced string's own bytes, moved out of the value.
struct retired_text {
  retired_text* next;
  alignas(mString) unsigned char string[sizeof(mString)];
};
recursive_lock retired_lock;
retired_text* retired_head;
uint32_t retired_count;

template <class T, class... A>
param_base* clone_of(A&&... args) {
  void* block = mash_virtual_base::operator new(sizeof(T));
  if (block == nullptr) return nullptr;
  return ::new (block) T(static_cast<A&&>(args)...);
}

}  // namespace

float float_variance::random_value() const {
  // The arithmetic runs in double and rounds to float at each step shown.
  float t = static_cast<float>(static_cast<double>(rand()) * (1.0 / 32767.0) * 2.0);
  return static_cast<float>((static_cast<double>(t) - 1.0) * variance + base);
}

uint32_t param_kind_of_class(uint32_t class_hash) {
  static constexpr uint32_t classes[9] = {
      param_float::mash_class_hash,  param_int::mash_class_hash,    param_hash::mash_class_hash,
      param_vector3d::mash_class_hash, param_float_variance::mash_class_hash, param_string::mash_class_hash,
      param_class::mash_class_hash,  param_entity::mash_class_hash, param_pointer::mash_class_hash};
  for (uint32_t k = 0; k < 9; ++k)
    if (classes[k] == class_hash) return k;
  return PARAM_ABSENT;
}

const vector3d& param_base::get_vector3d() const { return zero_vector; }
const float_variance& param_base::get_float_variance() const { return zero_variance; }
const mString& param_base::get_string() const { return empty_string(); }
const uint32_t& param_base::get_entity() const { return no_entity; }

// ---- clone and equals ----

param_base* param_float::clone() const { return clone_of<param_float>(name, value); }
bool param_float::equals(const param_base& other) const {
  return other.kind == kind && other.get_float() == value;
}

param_base* param_int::clone() const { return clone_of<param_int>(name, value); }
bool param_int::equals(const param_base& other) const { return other.kind == kind && other.get_int() == value; }

param_base* param_hash::clone() const { return clone_of<param_hash>(name, value); }
bool param_hash::equals(const param_base& other) const {
  uint32_t h;
  return other.kind == kind && *other.get_hash(&h) == value;
}

param_base* param_vector3d::clone() const { return clone_of<param_vector3d>(name, value); }
bool param_vector3d::equals(const param_base& other) const {
  if (other.kind != kind) return false;
  const vector3d& v = other.get_vector3d();
  return v.x == value.x && v.y == value.y && v.z == value.z;
}

param_base* param_float_variance::clone() const { return clone_of<param_float_variance>(name, value); }
bool param_float_variance::equals(const param_base& other) const {
  if (other.kind != kind) return false;
  // One draw each, the receiver's first.
  float mine = value.random_value();
  float theirs = other.get_float_variance().random_value();
  return mine == theirs;
}

// ---- string ----

void param_string::unmash(mash_info& info, void* owner, uint32_t section) { value.unmash(info, this, section); }
void param_string::post_unmash() { value.count_instance(); }
void param_string::release_members() { value.finalize(); }
param_base* param_string::clone() const { return clone_of<param_string>(name, value); }
void param_string::replace_text(const mString& text) {
  if (&text == &value) return;
  // Text in pack data is never freed, and the shared empty text belongs to
  // no one: only an owned text has to outlive its replacement.
  if (value.is_mashed() || value.c_str() == empty_string().c_str()) {
    value = text;
    return;
  }
  void* block = heap_alloc(sizeof(retired_text));
  if (block == nullptr) {
    value = text;
    return;
  }
  auto* node = static_cast<retired_text*>(block);
  // The old string moves into the node as it is (its bytes hold no pointer
  // to themselves) and is destroyed there at the purge; the value gets a new
  // string, so the old text is never written over.
  std::memcpy(node->string, &value, sizeof(mString));
  ::new (&value) mString(text);
  recursive_lock_enter(&retired_lock);
  node->next = retired_head;
  retired_head = node;
  ++retired_count;
  recursive_lock_release(&retired_lock);
}

void param_texts_frame_purge() {
  recursive_lock_enter(&retired_lock);
  retired_text* node = retired_head;
  retired_head = nullptr;
  retired_count = 0;
  recursive_lock_release(&retired_lock);
  while (node != nullptr) {
    retired_text* next = node->next;
    std::launder(reinterpret_cast<mString*>(node->string))->~mString();
    heap_free(node);
    node = next;
  }
}

uint32_t param_texts_retired() {
  recursive_lock_enter(&retired_lock);
  uint32_t n = retired_count;
  recursive_lock_release(&retired_lock);
  return n;
}

bool param_string::equals(const param_base& other) const {
  if (other.kind != kind) return false;
  return std::strncmp(value.c_str(), other.get_string().c_str(), 65535) == 0;
}

// ---- class ----

param_class::param_class(uint32_t name_hash, const param_block_creatable_class* source)
    : param_base(name_hash), value(nullptr) {
  kind = PARAM_CLASS;
  if (source != nullptr) {
    value = create_param_block_from_hash(source->get_class_hash());
    if (value != nullptr) value->copy_from(*source);
  }
}

param_class::~param_class() {
  if (value != nullptr) delete value;
  value = nullptr;
}

void param_class::unmash(mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer(value, info, this, section);
}

void param_class::post_unmash() {
  if (value != nullptr) mash_construct_loaded(value);
}

void param_class::release_members() {
  // The block lies in pack data: release it and forget it, so a later
  // destruction of this value does not destroy it.
  if (value != nullptr) value->release_members();
  value = nullptr;
}

void param_class::assign(const param_base& other) {
  // A blockless value gives nothing to copy: the receiver keeps its block.
  const param_block_creatable_class* source = other.kind == kind ? other.get_class() : nullptr;
  if (source != nullptr) set_class_copy(*source);
}

param_base* param_class::clone() const { return clone_of<param_class>(name, value); }

bool param_class::equals(const param_base& other) const {
  return other.kind == kind && other.get_class() == value;
}

void param_class::set_class_by_hash(uint32_t class_hash) {
  // Replacing a held block would lose it: one made at run time would leak,
  // one in pack data could not be freed at all.
  if (value == nullptr) value = create_param_block_from_hash(class_hash);
}

param_block_creatable_class* param_class::set_class_copy(const param_block_creatable_class& source) {
  if (value == nullptr) value = create_param_block_from_hash(source.get_class_hash());
  if (value == nullptr) return nullptr;
  value->copy_from(source);
  return value;
}

// ---- entity and pointer ----

param_base* param_entity::clone() const { return clone_of<param_entity>(name, value); }
bool param_entity::equals(const param_base& other) const {
  return other.kind == kind && other.get_entity() == value;
}

param_base* param_pointer::clone() const { return clone_of<param_pointer>(name, value); }
bool param_pointer::equals(const param_base& other) const {
  return other.kind == kind && other.get_pointer() == value;
}

void bind_param_mash_classes() {
  mash_bind_class<param_float>();
  mash_bind_class<param_int>();
  mash_bind_class<param_hash>();
  mash_bind_class<param_vector3d>();
  mash_bind_class<param_float_variance>();
  mash_bind_class<param_string>();
  mash_bind_class<param_class>();
  mash_bind_class<param_entity>();
  mash_bind_class<param_pointer>();
}
