/*
 * Evaluates, loads and clones the curve trees. Loading reads a record's members in stored order,
 * so each unmash must keep its sequence of reads. Clone then builds a separate heap tree whose
 * interpolators have no axis until Bind finds one by name, and evaluation runs from the top down,
 * composites asking their children and interpolators reading their axis.
 */
#include "world/effects/ise_component.h"

#include <cmath>
#include <cstring>

#include "core/strings/string_hash.h"
#include "resources/mash/mash_object.h"

namespace Ise {

bool ComponentNameLess::operator()(const Component* a, const Component* b) const {
  return a->GetName() < b->GetName();
}

// ---- Component ----

void Component::SetName(const char* text) { SetName(compute_string_hash(text)); }

// Component's constructor leaves its fields unset, so a clone must have each one written, here or
// by the derived Clone.
void Component::clone_base_into(Component& copy) const {
  copy.owner = nullptr;
  copy.name = name;
  copy.flag = 0;
  std::memset(copy.pad_13, 0, sizeof copy.pad_13);
}

Component* Constant::Clone() const {
  auto* copy = new Constant();
  clone_base_into(*copy);
  copy->value = value;
  return copy;
}

// ---- Interpolators ----

void Interpolator::unmash(mash_info& info, void* owner_object, uint32_t section) {
  mash_read_object_pointer<Axis>(axis, info, this, section);
}

void Interpolator::post_unmash() {
  if (axis != nullptr) mash_construct_loaded(axis);
}

void Interpolator::release_members() {
  if (axis != nullptr) axis->release_members();
  axis = nullptr;
}

void Interpolator::clone_interpolator_into(Interpolator& copy) const {
  clone_base_into(copy);
  // The library record's own axis is not copied: the clone is bound to its
  // effect's axes.
  copy.axis = nullptr;
  // The name is what Bind searches by; until it finds an axis, Evaluate yields 0.
  copy.axis_name = axis_name;
}

// With slope 2 and offset 1, an axis value of 0.25 gives 1.5.
float LinearInterpolator::EvaluateOn(const Axis& on) {
  const double u = on.GetValue();
  return static_cast<float>(u * slope + offset);
}

Component* LinearInterpolator::Clone() const {
  auto* copy = new LinearInterpolator();
  clone_interpolator_into(*copy);
  copy->slope = slope;
  copy->offset = offset;
  return copy;
}

float SinOscilator::EvaluateOn(const Axis& on) {
  const double u = on.GetValue();
  // The angle is rounded to single precision before the sine is taken; merging these steps into
  // one expression could change the last bits of the result.
  const float x = static_cast<float>(u * frequency + phase);
  const float s = static_cast<float>(std::sin(static_cast<double>(x)));
  return static_cast<float>(static_cast<double>(amplitude) * s + offset);
}

Component* SinOscilator::Clone() const {
  auto* copy = new SinOscilator();
  clone_interpolator_into(*copy);
  copy->amplitude = amplitude;
  copy->frequency = frequency;
  copy->phase = phase;
  copy->offset = offset;
  return copy;
}

void KeyframeInterpolator::unmash(mash_info& info, void* owner_object, uint32_t section) {
  Interpolator::unmash(info, owner_object, section);
  keys.unmash_count(info, this, section);
  keys.unmash(info, this, section);
}

void KeyframeInterpolator::release_members() {
  Interpolator::release_members();
  keys.release();
}

float KeyframeInterpolator::EvaluateOn(const Axis& on) {
  const uint32_t n = keys.count;
  if (n == 0) return 0.0f;
  const float u = on.GetValue();
  const Keyframe* k = keys.data;
  // Lower bound: the first key whose time is not below u.
  uint32_t lo = 0;
  uint32_t hi = n;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (k[mid].time < u)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return k[0].value;
  if (lo == n) return k[n - 1].value;
  const Keyframe& a = k[lo - 1];
  const Keyframe& b = k[lo];
  if (a.time == b.time) return a.value;
  const float f = static_cast<float>((static_cast<double>(u) - a.time) / (static_cast<double>(b.time) - a.time));
  return static_cast<float>(static_cast<double>(f) * (static_cast<double>(b.value) - a.value) + a.value);
}

Component* KeyframeInterpolator::Clone() const {
  auto* copy = new KeyframeInterpolator();
  clone_interpolator_into(*copy);
  // The vector is cleared first so that reserve starts from an empty one; if there are no keys or
  // no room, the count stays 0 and the clone evaluates to 0.
  std::memset(static_cast<void*>(&copy->keys), 0, sizeof copy->keys);
  if (keys.count != 0 && copy->keys.reserve(keys.count)) {
    std::memcpy(copy->keys.data, keys.data, keys.count * sizeof(Keyframe));
    copy->keys.count = keys.count;
  }
  return copy;
}

// ---- Composites ----

void Composite::unmash(mash_info& info, void* owner_object, uint32_t section) {
  children.unmash_count(info, this, section);
  children.unmash(info, this, section);
  // The back links can only be set once the vector has been read.
  for (Component* child : children)
    if (child != nullptr) child->owner = this;
}

// A nested composite passes the value on in turn, so the whole subtree is reached.
void Composite::SetFlag(bool value) {
  for (Component* child : children)
    if (child != nullptr) child->SetFlag(value);
  flag = value ? 1 : 0;
}

// Takes direct children only: a nested composite is inserted itself, but its children are not.
void Composite::CollectNamed(ComponentSet& set) {
  // The set keeps the first component of a name.
  for (Component* child : children)
    if (child != nullptr) set.insert(child);
}

bool Composite::clone_children_into(Composite& copy) const {
  clone_base_into(copy);
  std::memset(static_cast<void*>(&copy.children), 0, sizeof copy.children);
  // Marks the clones as owned, so that clearing the copy's list deletes them.
  copy.children.owns_elements = 1;
  for (Component* child : children) {
    if (child == nullptr) continue;
    Component* c = child->Clone();
    if (c == nullptr) return false;
    if (copy.children.push_back(c) == nullptr) {
      // The list did not take this clone, so nothing else would free it.
      delete c;
      return false;
    }
    c->SetOwner(&copy);
  }
  return true;
}

// Because each partial sum is rounded, the order of the children can affect the last bits.
float Composite::sum_children() {
  float sum = 0.0f;
  for (Component* child : children)
    if (child != nullptr) sum = static_cast<float>(static_cast<double>(child->Evaluate()) + sum);
  return sum;
}

Component* AdderComposite::Clone() const {
  auto* copy = new AdderComposite();
  clone_children_into(*copy);
  return copy;
}

// Divides by the number of slots, null ones included; children yielding 2 and 5 give 3.5.
float AverageComposite::Evaluate() {
  const uint32_t n = children.count;
  if (n == 0) return 0.0f;
  const float sum = sum_children();
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
}

Component* AverageComposite::Clone() const {
  auto* copy = new AverageComposite();
  clone_children_into(*copy);
  return copy;
}

}  // namespace Ise
