/*
 * Keeps values and requests in vectors sorted by key or id, so a binary search finds both an entry
 * and the place for a new one. Blobs stay in insertion order and are searched one by one. The
 * first entry under a key or id wins, and a request is built from what is held at that moment, so
 * values and blobs must be added before the requests that name them.
 */
#include "core/services/online.h"

#include <algorithm>
#include <cstring>

#include "common/call_log.h"

namespace soap {
namespace {

online* the_online = nullptr;

// The first entry whose key is not less than the one sought.
template <class T, class Key>
auto lower_bound_by(std::vector<T>& list, uint32_t wanted, Key key) {
  // The list must already be sorted by the same key. With keys 1, 3, 5, seeking 3 gives index 1,
  // seeking 4 gives index 2, where 4 would be inserted, and seeking 6 gives the end.
  return std::lower_bound(list.begin(), list.end(), wanted,
                          [&](const T& entry, uint32_t sought) { return key(entry) < sought; });
}

template <class T, class Key>
const T* find_sorted(const std::vector<T>& list, uint32_t wanted, Key key) {
  auto it = std::lower_bound(list.begin(), list.end(), wanted,
                             [&](const T& entry, uint32_t sought) { return key(entry) < sought; });
  // The pointer leads into the vector itself, so a later insertion into that list can invalidate
  // it.
  return it != list.end() && key(*it) == wanted ? &*it : nullptr;
}

bool contains(const std::vector<uint32_t>& list, uint32_t wanted) {
  return std::find(list.begin(), list.end(), wanted) != list.end();
}

}  // namespace

online* online::get() {
  if (the_online == nullptr) the_online = new online_pc;
  return the_online;
}

void online::add_value(uint32_t key, uint32_t value) {
  auto at = lower_bound_by(values_, key, [](const online_value& v) { return v.key; });
  if (at != values_.end() && at->key == key) return;
  values_.insert(at, online_value{key, value});
}

void online::set_value(uint32_t key, uint32_t value) {
  auto at = lower_bound_by(values_, key, [](const online_value& v) { return v.key; });
  if (at != values_.end() && at->key == key) at->value = value;
}

void online::add_blob(uint32_t id, const void* data, uint32_t size) {
  if (find_blob(id) != nullptr) return;
  online_blob blob{id, size, {}};
  if (size > 0 && data != nullptr) {
    blob.data.resize(size);
    std::memcpy(blob.data.data(), data, size);
  } else {
    // Null data with a nonzero size is stored as an empty blob, which keeps size equal to
    // data.size().
    blob.size = 0;
  }
  blobs_.push_back(std::move(blob));
}

void online::register_request(uint32_t id, const std::vector<uint32_t>& keys, const std::vector<uint32_t>& blob_ids) {
  auto at = lower_bound_by(requests_, id, [](const online_request& r) { return r.id; });
  if (at != requests_.end() && at->id == id) return;
  online_request request{id, {}, {}};
  // Walking the held values instead of the wanted keys gives key order, drops unknown keys and
  // lists a repeated key once: 10, 20, 30 held and {30, 99, 10} wanted gives {10, 30}.
  for (const online_value& v : values_)
    if (contains(keys, v.key)) request.value_keys.push_back(v.key);
  for (const online_blob& b : blobs_)
    if (contains(blob_ids, b.id)) request.blob_ids.push_back(b.id);
  std::sort(request.blob_ids.begin(), request.blob_ids.end());  // values_ is sorted already
  requests_.insert(at, std::move(request));
}

const online_value* online::find_value(uint32_t key) const {
  return find_sorted(values_, key, [](const online_value& v) { return v.key; });
}

const online_blob* online::find_blob(uint32_t id) const {
  for (const online_blob& b : blobs_)
    if (b.id == id) return &b;
  return nullptr;
}

const online_request* online::find_request(uint32_t id) const {
  return find_sorted(requests_, id, [](const online_request& r) { return r.id; });
}

void online_pc::init() { platform::call_log_record("engine", "soap::online::init"); }

void online_pc::update() { platform::call_log_record("engine", "soap::online::update"); }

void online_define_game_settings(online& service) {
  const online_value values[] = {{1, 1}, {2, 2}, {3, 0}, {4, 2}, {5, 0}};
  // Values go in before the requests: registered first, the requests would have empty key lists,
  // and registering them again would not replace them.
  for (const online_value& v : values) service.add_value(v.key, v.value);
  const std::vector<uint32_t> lists[] = {{1}, {4}, {2, 5}, {2, 3}};
  for (uint32_t i = 0; i < 4; ++i) service.register_request(i, lists[i], {});
}

}  // namespace soap
