#pragma once
// The records of a compiled script executable. They are both the layout of
// the packed image and the run-time structures: loading fixes them up where
// they lie, so every size and offset below is part of the file format. Words
// that hold an index in the file and an address once bound (parents, code
// offsets, the globals object) are kept as 32-bit words with accessors;
// pointers are 4 bytes on this target.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/strings/mstring.h"
#include "resources/mash/mash_vector.h"

struct script_executable;
struct script_object;
struct script_function;
class script_instance;
struct script_object_lock_record;
struct vm_thread;
class script_executable_visitor;

// An object's instances in creation order; an instance's owning-list word
// points at its object's list.
struct script_instance_list {
  script_instance* first;
  script_instance* last;
  int32_t count;
};
static_assert(sizeof(script_instance_list) == 12);

// A pointer-slot array of plain records (no class word in front of them): the
// 20-byte shape of the engine's pointer vectors.
template <class T>
struct script_record_vector {
  uint32_t in_place_extent;
  uint32_t count;
  T** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  uint32_t size() const { return count; }
  T* operator[](uint32_t i) const { return data[i]; }
};
static_assert(sizeof(script_record_vector<int>) == 20);
static_assert(offsetof(script_record_vector<int>, count) == 4);
static_assert(offsetof(script_record_vector<int>, data) == 8);
static_assert(offsetof(script_record_vector<int>, owns_elements) == 16);

// Tracking entries: byte offset in the high half, kind 0 to 4 in the low half.
inline constexpr uint32_t script_tracking_offset(uint32_t entry) { return entry >> 16; }
inline constexpr uint32_t script_tracking_kind(uint32_t entry) { return entry & 0xFFFFu; }
inline constexpr uint32_t script_tracking_entry(uint32_t offset, uint32_t kind) { return offset << 16 | kind; }
inline constexpr uint32_t script_tracking_kind_max = 4;

// Function flags.
inline constexpr uint16_t script_function_block_rule = 0x1;  // a constructor's argument block is all the argument bytes
inline constexpr uint16_t script_function_small_stack = 0x8;  // 128-byte thread stack
inline constexpr uint16_t script_function_large_stack = 0x10; // 512-byte thread stack

struct script_function {
  mash_vector<uint32_t> tracking;  // reference-counted arguments
  uint32_t signature_hash;         // string_hash of "name(type,type)"
  uint32_t kill_key;
  uint32_t reserved24;
  script_object* owner;            // run time
  uint32_t code;                   // file: byte offset (bit 0 ignored); bound: the instruction's address
  uint16_t argument_bytes;         // receiver included
  uint16_t reserved38;
  uint16_t reserved40;
  uint16_t flags;

  uint32_t code_offset() const { return code & ~1u; }
  const uint16_t* code_address() const { return reinterpret_cast<const uint16_t*>(code); }
};
static_assert(sizeof(script_function) == 44);
static_assert(offsetof(script_function, tracking) == 0);
static_assert(offsetof(script_function, signature_hash) == 16);
static_assert(offsetof(script_function, kill_key) == 20);
static_assert(offsetof(script_function, reserved24) == 24);
static_assert(offsetof(script_function, owner) == 28);
static_assert(offsetof(script_function, code) == 32);
static_assert(offsetof(script_function, argument_bytes) == 36);
static_assert(offsetof(script_function, reserved38) == 38);
static_assert(offsetof(script_function, reserved40) == 40);
static_assert(offsetof(script_function, flags) == 42);

// Object flags.
inline constexpr uint32_t script_object_global = 0x1;
inline constexpr uint32_t script_object_sorted_functions = 0x8;
inline constexpr uint32_t script_object_may_have_threads = 0x10;  // run time
inline constexpr uint32_t script_object_singleton = 0x20;

// Stack modes of a new instance: every thread small, each function's own
// choice, every thread large.
inline constexpr int32_t script_stack_mode_small = 0;
inline constexpr int32_t script_stack_mode_by_function = 1;
inline constexpr int32_t script_stack_mode_large = 2;

struct script_object {
  uint32_t name_hash;
  uint32_t parent;                 // file: index (-1 none); bound: the parent's address (0 none)
  script_executable* executable;   // run time
  script_instance* global_instance;  // run time
  int32_t instance_data_size;
  script_record_vector<script_function> functions;
  int32_t constructor;             // index among the own functions, -1 none
  int32_t destructor;
  uint32_t prologue_skip;          // added to the pc of a rebuilt constructor thread; writers emit 0
  uint32_t reserved52;
  mash_vector<uint32_t> member_tracking;
  script_instance_list instances;  // run time
  uint32_t flags;
  script_object_lock_record* lock_record;  // run time

  int32_t parent_index() const { return static_cast<int32_t>(parent); }
  script_object* parent_object() const { return reinterpret_cast<script_object*>(parent); }
  int32_t own_function_count() const { return static_cast<int32_t>(functions.count); }

  // ---- run time (script/vm/instances/script_object.cpp) ----
  // The function of a number in the object's numbering (own functions first,
  // then the parent's, up the chain); null past the chain.
  script_function* get_function(int32_t index) const;
  // The number of the function with that signature hash, through the lookup
  // cache; -1 when neither the object nor a parent has one.
  int32_t find_function_by_signature(uint32_t signature_hash);
  // The "__global" instance (made when missing) and its constructor thread.
  void make_global_instance(uint32_t argument);
  script_instance* create_instance(const char* name, const void* argument_block, vm_thread** out_thread,
                                   int32_t stack_mode, uint32_t creation_flags = 0);
  script_instance* create_named_instance(const char* name, int32_t stack_mode);
  void rebuild_instance(script_instance* instance, const void* argument_block, vm_thread** out_thread);
  void destroy_instance(script_instance* instance, bool run_destructor);
  void end_all_threads(bool run_destructors);
  bool has_threads() const;
  void run_pass(bool force);
  void destroy_all_instances();
  script_instance* find_instance(uint32_t name_hash) const;
  // Takes and releases the object's lock record (made on first need).
  void lock();
  void unlock();
  // Returns the lock record to its pool (the executable's teardown).
  void release_lock_record();
};
static_assert(sizeof(script_object) == 92);
static_assert(offsetof(script_object, parent) == 4);
static_assert(offsetof(script_object, executable) == 8);
static_assert(offsetof(script_object, global_instance) == 12);
static_assert(offsetof(script_object, instance_data_size) == 16);
static_assert(offsetof(script_object, functions) == 20);
static_assert(offsetof(script_object, constructor) == 40);
static_assert(offsetof(script_object, destructor) == 44);
static_assert(offsetof(script_object, prologue_skip) == 48);
static_assert(offsetof(script_object, reserved52) == 52);
static_assert(offsetof(script_object, member_tracking) == 56);
static_assert(offsetof(script_object, instances) == 72);
static_assert(offsetof(script_object, flags) == 84);
static_assert(offsetof(script_object, lock_record) == 88);

// How a global variable is set at the executable's first start; 0 or more
// names a string-table entry.
inline constexpr int32_t script_global_kind_none = -1;
inline constexpr int32_t script_global_kind_none2 = -2;
inline constexpr int32_t script_global_kind_number = -3;
inline constexpr int32_t script_global_kind_array = -4;
inline constexpr int32_t script_global_kind_word = -5;

struct script_global_var {
  mString name;
  uint32_t reserved12;
  script_function* function;  // optional
  int32_t offset;             // in the globals instance's variable block
  int32_t kind;
  float number;
  uint32_t word;
  uint32_t reserved36;
};
static_assert(sizeof(script_global_var) == 40);
static_assert(offsetof(script_global_var, reserved12) == 12);
static_assert(offsetof(script_global_var, function) == 16);
static_assert(offsetof(script_global_var, offset) == 20);
static_assert(offsetof(script_global_var, kind) == 24);
static_assert(offsetof(script_global_var, number) == 28);
static_assert(offsetof(script_global_var, word) == 32);
static_assert(offsetof(script_global_var, reserved36) == 36);

// Executable flags (run time).
inline constexpr uint32_t script_executable_linked = 0x1;
inline constexpr uint32_t script_executable_in_pack = 0x2;
inline constexpr uint32_t script_executable_bound = 0x4;
inline constexpr uint32_t script_executable_link_deferred = 0x100;
inline constexpr uint32_t script_executable_started = 0x200;
inline constexpr uint32_t script_executable_unloading = 0x2000;
inline constexpr uint32_t script_executable_has_threads = 0x8000;

struct script_executable {
  uint32_t resource_word;
  mString name;
  uint32_t reserved16;
  script_record_vector<script_object> objects;   // sorted by name hash
  uint32_t globals_object;                       // file: index; bound: the object's address
  script_record_vector<script_global_var> globals;
  script_record_vector<mString> strings;
  uint16_t* code;                                // run time
  uint32_t code_size;                            // bytes, even
  uint32_t reserved92;
  uint32_t reserved96;
  uint32_t flags;
  int32_t suspend_count;

  int32_t globals_object_index() const { return static_cast<int32_t>(globals_object); }
  script_object* globals_object_address() const { return reinterpret_cast<script_object*>(globals_object); }
  uint32_t code_words() const { return code_size / 2; }

  // ---- run time ----
  // Binding (script/vm/script_linker.cpp): parents, owners, code addresses,
  // the globals object, "__global" instances.
  void bind();
  // script/vm/instances/script_object.cpp:
  script_instance* find_instance(uint32_t object_name_hash, uint32_t instance_name_hash) const;
  script_instance* find_instance_by_name(uint32_t instance_name_hash) const;
  bool has_threads() const;
  void shutdown(bool run_destructors);
  void visit(script_executable_visitor& visitor);
};
static_assert(sizeof(script_executable) == 108);
static_assert(offsetof(script_executable, name) == 4);
static_assert(offsetof(script_executable, reserved16) == 16);
static_assert(offsetof(script_executable, objects) == 20);
static_assert(offsetof(script_executable, globals_object) == 40);
static_assert(offsetof(script_executable, globals) == 44);
static_assert(offsetof(script_executable, strings) == 64);
static_assert(offsetof(script_executable, code) == 84);
static_assert(offsetof(script_executable, code_size) == 88);
static_assert(offsetof(script_executable, reserved92) == 92);
static_assert(offsetof(script_executable, reserved96) == 96);
static_assert(offsetof(script_executable, flags) == 100);
static_assert(offsetof(script_executable, suspend_count) == 104);
static_assert(sizeof(mString) == 12);

// script_executable::visit calls visit_object for each object in array
// order; when it answers true, visit_instance for each of its instances:
// 2 ends the whole visit, 1 goes on with the next object, 0 the next instance.
class script_executable_visitor {
 public:
  virtual bool visit_object(script_object* object) = 0;
  virtual int32_t visit_instance(script_object* object, script_instance* instance) = 0;

 protected:
  ~script_executable_visitor() = default;
};
