/*
 * Ties one script instance to its executable and to a hash-sorted table of functions that game
 * code can run. start clears the set, acquires the executable, finds the class, then creates or
 * reuses the instance and runs its first thread if there is one. Functions are added after that,
 * because binding needs the live instance. Each call finds its entry by binary search and passes
 * the index to the table, all under the table's recursive lock.
 */
#include "script/calls/script_callback_set.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/executable/script_signature.h"
#include "script/script_instance_shadow.h"

namespace {

// Instances started without an owner entity or a name are told apart by
// this: the first is 1, then 2, whatever the class.
std::atomic<uint32_t> unnamed_instances{0};

// Turns the owner word back into the slot pointer that script_owner_word_of narrowed to 32 bits; 0
// gives null.
resource_pack_slot* slot_of(uint32_t owner_word) {
  return reinterpret_cast<resource_pack_slot*>(static_cast<uintptr_t>(owner_word));
}

// The records as the call reads them: in order up to the first of kind 0,
// the rest zero.
struct packed_records {
  // Full size whatever the caller gives: push_arguments indexes by the signature's kinds, so a
  // shorter list must still leave readable records behind it.
  script_argument_record records[script_call_argument_limit]{};
  explicit packed_records(std::initializer_list<script_argument_record> given) {
    uint32_t n = 0;
    for (const script_argument_record& r : given) {
      // Records after a kind 0 are dropped even if they are filled, and so are those past the
      // limit: kinds 1, 0, 1 keep only the first.
      if (r.type_code == 0 || n == script_call_argument_limit) break;
      records[n++] = r;
    }
  }
};

}  // namespace

script_callback_set::~script_callback_set() { clear(); }

void script_callback_set::clear() {
  recursive_lock_guard guard(&table_.lock);
  if (script_instance* instance = script_instance_from_handle(table_.shadow_handle)) {
    // The kill is deferred, so it only requests the destruction. The release below still needs
    // binding_ and the owner word, so both are reset after it.
    script_thread_kill(instance, true);
    release_script_executable_by_key(binding_, slot_of(table_.owner_word));
  }
  table_.owner_word = 0;
  binding_ = resource_key();
  table_.shadow_handle = 0;
  table_.refs.clear();
  current_ = -1;
}

bool script_callback_set::start(const char* executable_name, const char* class_signature, uint32_t owner_word,
                                const entity_base* owner, const char* instance_name, bool rerun,
                                const script_argument_record* records) {
  recursive_lock_guard guard(&table_.lock);
  clear();
  if (executable_name == nullptr || executable_name[0] == '\0' || class_signature == nullptr ||
      class_signature[0] == '\0')
    return false;
  // Kept in the table because the later release must name the same slot as this acquire.
  table_.owner_word = owner_word != 0 ? owner_word : script_owner_word_of(owner);
  if (!acquire_script_executable_in(executable_name, &binding_, slot_of(table_.owner_word))) {
    table_.owner_word = 0;
    binding_ = resource_key();
    return false;
  }
  const char* open = std::strchr(class_signature, '(');
  // "grenade(num)" gives "grenade"; a text without a parenthesis is taken whole as the class name.
  const std::string class_name =
      open != nullptr ? std::string(class_signature, static_cast<size_t>(open - class_signature)) : class_signature;
  script_object* object = script_find_object(compute_string_hash(class_name.c_str()), executable_name);
  if (object == nullptr) {
    // clear releases only through a shadow handle that resolves, and none is set yet, so this path
    // gives the executable back itself.
    release_script_executable_in(executable_name, slot_of(table_.owner_word));
    table_.owner_word = 0;
    binding_ = resource_key();
    return false;
  }
  char name[script_instance_name_bytes];
  if (instance_name != nullptr && instance_name[0] != '\0') {
    // An overlong name is cut to the buffer. The search and the creation below both use the cut
    // text, so a later start with the same long name finds the same instance.
    std::snprintf(name, sizeof name, "%s", instance_name);
  } else {
    const uint32_t number = owner != nullptr ? owner->id : ++unnamed_instances;
    script_entity_instance_name(name, sizeof name, number, class_name.c_str());
  }
  vm_thread* thread = nullptr;
  script_instance* instance = script_object_find_instance(compute_string_hash(name), object);
  // A reused instance without rerun leaves thread null: the records are then ignored and start
  // still answers true.
  if (instance == nullptr) {
    instance = script_object_create_instance(name, object, &thread, table_.owner_word, 2);
  } else if (rerun) {
    script_instance_restart(instance, &thread);
  }
  // Stored before the first thread runs, so code entered from that run already finds the instance
  // through this set.
  table_.shadow_handle = script_instance_get_handle(instance);
  if (thread != nullptr) {
    uint32_t kinds = 0;
    script_signature_type_code(class_signature, &kinds);
    script_callback_ref::push_arguments(thread, kinds, records);
    script_thread_run_now(thread);
  }
  return true;
}

bool script_callback_set::start_with_arguments(const char* executable_name, const char* class_signature,
                                               uint32_t owner_word, const entity_base* owner,
                                               const char* instance_name, bool rerun,
                                               std::initializer_list<script_argument_record> records) {
  const packed_records packed(records);
  return start(executable_name, class_signature, owner_word, owner, instance_name, rerun, packed.records);
}

int32_t script_callback_set::find(uint32_t signature_hash) {
  recursive_lock_guard guard(&table_.lock);
  const std::vector<script_callback_ref>& refs = table_.refs;
  // The remembered index is checked against both the size and the hash before it is used.
  if (current_ >= 0 && static_cast<size_t>(current_) < refs.size() && refs[current_].signature_hash == signature_hash)
    return current_;
  // With hashes 10, 20, 30 a search for 20 stops at index 1 and matches; one for 25 stops at index
  // 2, where 30 differs, and gives -1.
  auto at = std::lower_bound(refs.begin(), refs.end(), signature_hash,
                             [](const script_callback_ref& r, uint32_t h) { return r.signature_hash < h; });
  current_ = at != refs.end() && at->signature_hash == signature_hash ? static_cast<int32_t>(at - refs.begin()) : -1;
  return current_;
}

bool script_callback_set::call(uint32_t signature_hash, std::initializer_list<script_argument_record> records) {
  recursive_lock_guard guard(&table_.lock);
  const packed_records packed(records);
  // The lock taken above spans the search and the call, so the index still names the same entry
  // when the table uses it.
  const int32_t index = find(signature_hash);
  return index >= 0 && table_.call(static_cast<uint32_t>(index), packed.records);
}

int32_t script_callback_set::insert(int32_t position, const script_callback_ref& ref) {
  recursive_lock_guard guard(&table_.lock);
  std::vector<script_callback_ref>& refs = table_.refs;
  // With two entries, position 5 becomes 2 and -3 becomes 0. The hash order is not checked here: a
  // caller must pass a place that keeps it, or find's binary search misses entries.
  position = std::clamp<int32_t>(position, 0, static_cast<int32_t>(refs.size()));
  refs.insert(refs.begin() + position, ref);
  // Positions after it moved: the remembered one may no longer be its entry.
  current_ = -1;
  return position;
}

bool script_callback_set::add_by_signature(const char* signature) {
  recursive_lock_guard guard(&table_.lock);
  script_callback_ref ref;
  if (!ref.bind(signature, script_instance_from_handle(table_.shadow_handle))) return false;
  const std::vector<script_callback_ref>& refs = table_.refs;
  // The place is before any entry of equal hash, so adding a signature twice keeps both entries
  // and find's search reaches the newer one.
  auto at = std::lower_bound(refs.begin(), refs.end(), ref.signature_hash,
                             [](const script_callback_ref& r, uint32_t h) { return r.signature_hash < h; });
  insert(static_cast<int32_t>(at - refs.begin()), ref);
  return true;
}
