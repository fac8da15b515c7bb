/*
 * Loads a compiled script executable in place from its byte image, refuses a damaged one, and
 * takes its run-time state down again. script_executable_load_image runs the steps in order:
 * script_executable_unmash lays the records over the buffer and fills their pointer slots,
 * script_executable_check tests code, objects and globals, and script_executable_post_unmash sets
 * the run-time words. The checks read parents, code offsets and the globals object as file
 * indexes, so they must come before binding turns those words into addresses. Records and code
 * stay in the caller's buffer, which must outlive the executable.
 */
#include "script/executable/script_executable_reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "script/executable/script_instruction.h"
#include "script/executable/script_opcodes.h"
#include "script/vm/instances/script_object.h"

namespace {

// Nothing is copied or constructed: the record is the image's own bytes seen as T, and a null from
// the reader passes through for the caller to test.
template <class T>
T* take_record(mash_info& info) {
  uint8_t* p = info.take(0, 4, sizeof(T));
  return reinterpret_cast<T*>(p);
}

// A pointer-slot array: C count, M slots; the elements follow one by one.
template <class T>
bool take_slots(script_record_vector<T>& v, mash_info& info) {
  // The vector header lies in the image too. Only its count comes from the prefix; the other words
  // are overwritten, since an address stored in a file means nothing here.
  v.count = info.read_prefix();
  v.data = nullptr;
  v.capacity = 0;
  // The elements lie in the image, not in allocations of their own, so the vector is marked as not
  // owning them.
  v.owns_elements = 0;
  if (!info.ok()) return false;
  if (v.count != 0) {
    v.data = reinterpret_cast<T**>(info.take_array(0, 4, v.count, sizeof(T*)));
    if (v.data == nullptr) {
      // Count goes back to 0 together with the null data, so that no loop over the vector follows
      // a null slot array.
      v.count = 0;
      return false;
    }
    // The caller fills a slot as it takes each element; until then the slot is null instead of
    // whatever the file held.
    std::memset(v.data, 0, v.count * sizeof(T*));
  }
  v.capacity = v.count;
  return true;
}

// Call it after the last element has been taken: the extent runs from the vector's own header to
// the reader's present position, nested data included. With the header at byte 20 and the reader
// at byte 620, it is 600.
template <class T>
void close_slots(script_record_vector<T>& v, mash_info& info) {
  v.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) -
                                            reinterpret_cast<uintptr_t>(&v));
}

// Gives no result of its own. A failure shows only in info.ok(), which callers must test before
// they rely on the list.
void take_tracking(mash_vector<uint32_t>& v, mash_info& info) {
  v.unmash_count(info, nullptr, 0);
  v.unmash(info, nullptr, 0);
}

void take_string(mString& s, mash_info& info) { s.unmash(info, nullptr, 0); }

// A function's tracking entries follow its record directly. Null stands for both a missing record
// and a broken list, so callers need one test.
script_function* take_function(mash_info& info) {
  script_function* f = take_record<script_function>(info);
  if (f == nullptr) return nullptr;
  take_tracking(f->tracking, info);
  return info.ok() ? f : nullptr;
}

// Used for messages only, so that a damaged image without a name still gives a readable report.
const char* name_of(const script_executable& exe) {
  const char* n = exe.name.c_str();
  return n != nullptr && n[0] != '\0' ? n : "(unnamed)";
}

}  // namespace

// The order of the reads is the file format: name, objects with their functions and member
// tracking, globals, strings, code. Each read moves the shared position, so a swapped or skipped
// step would misread everything behind it.
bool script_executable_unmash(script_executable* exe, mash_info& info) {
  take_string(exe->name, info);

  if (!take_slots(exe->objects, info)) return false;
  for (uint32_t i = 0; i < exe->objects.count; ++i) {
    script_object* o = take_record<script_object>(info);
    if (o == nullptr) return false;
    exe->objects.data[i] = o;
    if (!take_slots(o->functions, info)) return false;
    for (uint32_t j = 0; j < o->functions.count; ++j) {
      script_function* f = take_function(info);
      if (f == nullptr) return false;
      o->functions.data[j] = f;
    }
    // Closed before the member tracking is taken, so the extent of the functions ends with the
    // last function.
    close_slots(o->functions, info);
    take_tracking(o->member_tracking, info);
    if (!info.ok()) return false;
  }
  close_slots(exe->objects, info);

  if (!take_slots(exe->globals, info)) return false;
  for (uint32_t i = 0; i < exe->globals.count; ++i) {
    script_global_var* g = take_record<script_global_var>(info);
    if (g == nullptr) return false;
    exe->globals.data[i] = g;
    take_string(g->name, info);
    // The word from the file is not an address. The presence mark that follows the name decides
    // whether a function record comes next.
    g->function = nullptr;
    if (info.read_presence()) {
      g->function = take_function(info);
      if (g->function == nullptr) return false;
    }
    if (!info.ok()) return false;
  }
  close_slots(exe->globals, info);

  if (!take_slots(exe->strings, info)) return false;
  for (uint32_t i = 0; i < exe->strings.count; ++i) {
    uint8_t* p = info.take(0, 4, sizeof(mString));
    if (p == nullptr) return false;
    auto* s = reinterpret_cast<mString*>(p);
    take_string(*s, info);
    exe->strings.data[i] = s;
    if (!info.ok()) return false;
  }
  close_slots(exe->strings, info);

  // The size came in with the executable's own record. The pointer is not tested here because a
  // failed take is reported through info.ok().
  exe->code = reinterpret_cast<uint16_t*>(info.take(0, 4, exe->code_size));
  return info.ok();
}

namespace {

// The kinds whose operand words the link writes over with an address or a
// value: a jump that took its offset from one would run by another offset
// than the one checked here.
bool linked_kind(uint32_t kind) {
  // A kind whose operand words the link starts to rewrite must be added here, or check_jumps would
  // accept an offset that later changes.
  switch (kind) {
    case script_kind_string: case script_kind_function: case script_kind_native: case script_kind_named_constant:
    case script_kind_shared_var: case script_kind_callback_global: case script_kind_callback_object:
    case script_kind_callback_entity: case script_kind_object: case script_kind_resolved_pair:
    case script_kind_object_31: case script_kind_object_34: case script_kind_object_35:
      return true;
    default:
      return false;
  }
}

// The operand kind an instruction that takes a function must carry: start
// and callback instructions read theirs as a linked function's address, so
// any other kind would make a number or an index into one. 0 when the
// opcode takes none.
uint32_t function_kind_needed(uint8_t opcode) {
  switch (opcode) {
    case script_op_start_thread:
    case script_op_start_thread_on:
      return script_kind_function;
    case script_op_add_callback_on:
    case script_op_add_callback:
    case script_op_add_callback_on_once:
    case script_op_add_callback_once:
    case script_op_add_callback_on_once_by_signature:
    case script_op_add_callback_on_by_signature:
      return script_kind_callback_global;  // or 18, 19
    default:
      return 0;
  }
}

// For the callback opcodes the one needed kind stands for a family of three. Start opcodes accept
// only script_kind_function, and an opcode that takes no function accepts every kind.
bool function_kind_fits(uint8_t opcode, uint32_t kind) {
  const uint32_t needed = function_kind_needed(opcode);
  if (needed == script_kind_callback_global)
    return kind == script_kind_callback_global || kind == script_kind_callback_object ||
           kind == script_kind_callback_entity;
  return needed == 0 || kind == needed;
}

// The last 16-bit member offset and a vector3d behind it.
constexpr int32_t script_instance_data_max = 0x10000 + 12;

// Walks the records while they still hold file indexes and changes none of them. The first failure
// clears good for the rest of the run, and the loops and later stages stop on it.
struct checker {
  const script_executable& exe;
  // One entry for each 16-bit code word, nonzero where an instruction begins. It is filled in
  // run() before anything asks is_start.
  std::vector<uint8_t> starts;
  bool good = true;

  // Only the first failure is printed, since later ones may just follow from it. It returns void
  // so that a check can report and leave in one statement.
  void fail(const char* what, uint32_t a = 0, uint32_t b = 0) {
    if (good) debug_printf("script executable '%s' is damaged: %s (%u, %u)\n", name_of(exe), what, a, b);
    good = false;
  }

  // Each entry covers a 4-byte word that must lie wholly within size: the entry 0x00080001 has
  // offset 8 and kind 1 and needs at least 12 bytes. An empty list fits any size, even 0.
  bool tracking_fits(const mash_vector<uint32_t>& list, uint32_t size) {
    for (uint32_t i = 0; i < list.count; ++i) {
      const uint32_t e = list.data[i];
      if (script_tracking_kind(e) > script_tracking_kind_max) return false;
      if (static_cast<uint64_t>(script_tracking_offset(e)) + 4 > size) return false;
    }
    return true;
  }

  // The range test comes first, so an offset at or past the end of the code never indexes starts.
  bool is_start(uint32_t byte_offset) const {
    return byte_offset < exe.code_size && starts[byte_offset / 2] != 0;
  }

  // Every jump and switch lands on an instruction of the code; a switch
  // carries its table.
  void check_jumps() {
    const uint32_t words = exe.code_words();
    for (uint32_t at = 0; at < words && good;) {
      script_instruction d;
      script_decode(exe.code, words, at, &d);
      // Offsets count bytes from the end of the instruction. A jump at word 10 that is 2 words
      // long ends at byte 24; an operand of -8 leads to byte 16, which is word 8.
      const uint32_t end = (at + d.length_words) * 2;
      const uint8_t op = d.header.opcode;
      if (op == script_op_jump || op == script_op_jump_if_false || op == script_op_jump_if_false_keep) {
        // The runner jumps by the operand as it decodes it: a kind without
        // operand words keeps the previous instruction's, and a linked kind
        // has an address written over it. Either would run another jump
        // than the one checked here.
        if (script_fixed_operand_words(d.header.kind) == 0)
          return fail("a jump without an offset operand", at * 2, d.header.kind);
        if (linked_kind(d.header.kind))
          return fail("a jump's offset is an operand the link rewrites", at * 2, d.header.kind);
        // Signed 64-bit arithmetic keeps a target before the code negative, so it is refused
        // before the cast to unsigned could hide it.
        const int64_t target = static_cast<int64_t>(end) + d.short_operand();
        if (target < 0 || !is_start(static_cast<uint32_t>(target))) fail("a jump leaves the code's instructions", at * 2);
      } else if (op == script_op_switch) {
        if (d.header.kind != script_kind_switch) return fail("a switch without its table", at * 2);
        // Runs one step past the table so that the trailing word is tested as a target too. These
        // offsets are unsigned and can only lead forward from the end of the instruction.
        for (uint32_t i = 0; i <= d.table_count(); ++i) {
          const uint16_t offset = i < d.table_count() ? d.table[i] : d.trailing;
          if (!is_start(end + offset)) return fail("a switch target leaves the code's instructions", at * 2, i);
        }
      }
      at += d.length_words;
    }
  }

  bool string_ok(uint32_t index) const { return index < exe.strings.count; }
  bool object_ok(uint32_t index) const { return index < exe.objects.count; }

  // Every operand that names something of the executable names something
  // that is there: strings, objects, and functions through the parent chain.
  void check_operands() {
    const uint32_t words = exe.code_words();
    for (uint32_t at = 0; at < words && good;) {
      script_instruction d;
      script_decode(exe.code, words, at, &d);
      // Operands begin one word behind the instruction's first word.
      const uint16_t* w = exe.code + at + 1;
      if (!function_kind_fits(d.header.opcode, d.header.kind))
        fail("an instruction that takes a function has an operand of another kind", at * 2, d.header.kind);
      switch (d.header.kind) {
        case script_kind_string:
          if (!string_ok(w[0])) fail("a string operand names a string past the table", at * 2, w[0]);
          break;
        case script_kind_global_member:
        case script_kind_object:
        case script_kind_object_31:
        case script_kind_object_34:
        case script_kind_object_35:
          if (!object_ok(w[0])) fail("an object operand names an object past the table", at * 2, w[0]);
          break;
        case script_kind_function:
        case script_kind_callback_global:
        case script_kind_callback_object:
        case script_kind_callback_entity:
          // The object index is tested first; the second word is a function number that may run on
          // into the parents. This is sound to walk because run() has already checked the parent
          // chains.
          if (!object_ok(w[0]) || script_function_by_number(exe, w[0], w[1]) == nullptr)
            fail("a function operand names no function of the object or its parents", at * 2, w[0] << 16 | w[1]);
          break;
        // Only the second word is a string index for this kind, so the first is not tested against
        // the table.
        case script_kind_named_constant:
          if (!string_ok(w[1])) fail("a constant's name is a string past the table", at * 2, w[1]);
          break;
        case script_kind_resolved_pair:
          if (!string_ok(w[0]) || !string_ok(w[1])) fail("a text pair names a string past the table", at * 2);
          break;
        default:
          break;
      }
      at += d.length_words;
    }
  }

  // Serves object functions and the optional functions of globals. The object and index arguments
  // only go into the message.
  void check_function(const script_function& f, uint32_t object, uint32_t index) {
    if (!is_start(f.code_offset())) fail("a function's code offset is not an instruction start", object, index);
    if (!tracking_fits(f.tracking, f.argument_bytes))
      fail("a function's tracking entry lies outside its arguments", object, index);
  }

  // The order matters: instruction starts are marked before jumps and function offsets look them
  // up, object sizes are checked before globals are measured against one, and operands come last
  // because they walk the parent chains.
  void run() {
    // The code is handled as 16-bit words, and halving an odd size would silently leave its last
    // byte out.
    if (exe.code_size % 2 != 0) return fail("odd code size", exe.code_size);
    const uint32_t words = exe.code_words();
    starts.assign(words, 0);
    if (!script_mark_instruction_starts(exe.code, words, starts.data()))
      return fail("the last instruction runs past the end of the code", exe.code_size);

    check_jumps();
    if (!good) return;

    const uint32_t n = exe.objects.count;
    // Only a descending pair is refused, so equal hashes side by side pass, and a list of one or
    // no objects has nothing to compare.
    for (uint32_t i = 1; i < n; ++i)
      if (exe.objects[i - 1]->name_hash > exe.objects[i]->name_hash)
        return fail("objects out of name-hash order", i);
    for (uint32_t i = 0; i < n && good; ++i) {
      const script_object& o = *exe.objects[i];
      // -1 means no parent. An object that names itself is refused at once, as the shortest
      // possible loop.
      const int32_t parent = o.parent_index();
      if (parent < -1 || parent >= static_cast<int32_t>(n) || parent == static_cast<int32_t>(i))
        return fail("parent index out of range", i, o.parent);
      // A chain that loops would never end a function-number walk.
      int32_t at = parent;
      // Among n objects an honest chain has at most n - 1 parents, so reaching n steps proves a
      // loop. With three objects, the chain 0, 1, 2, 1 and so on is refused at the fourth test.
      for (uint32_t steps = 0; at != -1; ++steps) {
        if (steps >= n) return fail("parent chain loops", i);
        at = exe.objects[static_cast<uint32_t>(at)]->parent_index();
        // The ancestor may come later in the array and not have had its own turn yet, so its
        // parent index is tested before it is used to index.
        if (at < -1 || at >= static_cast<int32_t>(n)) return fail("parent index out of range", i);
      }
      // Constructor and destructor count only the object's own functions, unlike function
      // operands, whose numbers continue into the parents.
      const int32_t own = static_cast<int32_t>(o.functions.count);
      if (o.constructor < -1 || o.constructor >= own) return fail("constructor index out of range", i);
      if (o.destructor < -1 || o.destructor >= own) return fail("destructor index out of range", i);
      if (o.instance_data_size < 0) return fail("negative instance size", i);
      // Code reaches members through 16-bit offsets; a larger size only
      // asks every instance for memory that nothing can address.
      if (o.instance_data_size > script_instance_data_max)
        return fail("instance size beyond what code can address", i, static_cast<uint32_t>(o.instance_data_size));
      if (!tracking_fits(o.member_tracking, static_cast<uint32_t>(o.instance_data_size)))
        return fail("a member tracking entry lies outside the instance", i);
      for (uint32_t j = 0; j < o.functions.count && good; ++j) check_function(*o.functions[j], i, j);
      // The constructor's skip is a jump from its first instruction: it must
      // land on an instruction of the code.
      if (o.prologue_skip != 0) {
        if (o.constructor < 0) return fail("prologue skip without a constructor", i);
        // Added in 64 bits because a large skip would wrap in 32: offset 0x10 plus 0xFFFFFFF8
        // would come out as 8 and could pass for an instruction start.
        const uint64_t target =
            static_cast<uint64_t>(o.functions[static_cast<uint32_t>(o.constructor)]->code_offset()) + o.prologue_skip;
        if (target >= exe.code_size || !is_start(static_cast<uint32_t>(target)))
          return fail("prologue skip is not an instruction start", i, o.prologue_skip);
      }
    }
    if (!good) return;

    const int32_t gi = exe.globals_object_index();
    if (gi < -1 || gi >= static_cast<int32_t>(n)) return fail("globals object index out of range", exe.globals_object);
    // Without a globals object the size is 0, and the loop below refuses the first global it
    // meets. An executable with neither is accepted.
    const uint32_t globals_size =
        gi >= 0 ? static_cast<uint32_t>(exe.objects[static_cast<uint32_t>(gi)]->instance_data_size) : 0;
    for (uint32_t i = 0; i < exe.globals.count && good; ++i) {
      const script_global_var& g = *exe.globals[i];
      if (gi < 0) return fail("global variables without a globals object", i);
      // A variable takes 4 bytes of the instance: with 16 bytes of data, offset 12 is the last
      // that fits. The negative case is ruled out before the cast to unsigned.
      if (g.offset < 0 || static_cast<uint64_t>(static_cast<uint32_t>(g.offset)) + 4 > globals_size)
        return fail("a global variable lies outside the globals instance", i, static_cast<uint32_t>(g.offset));
      // Negative kinds do not name a string, so only 0 and above are held against the table.
      if (g.kind >= 0 && static_cast<uint32_t>(g.kind) >= exe.strings.count)
        return fail("a global variable names a string past the table", i, static_cast<uint32_t>(g.kind));
      // The object count n is passed as the object number, which marks the function in a message
      // as belonging to a global.
      if (g.function != nullptr) check_function(*g.function, n, i);
    }
    if (good) check_operands();
  }
};

}  // namespace

bool script_executable_check(const script_executable& exe) {
  checker c{exe};
  c.run();
  return c.good;
}

// The result points into bytes. Unmashing writes to the buffer, so it may already be altered when
// null comes back, and another attempt needs a fresh copy of the image.
script_executable* script_executable_load_image(uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || (reinterpret_cast<uintptr_t>(bytes) & 3) != 0) {
    debug_printf("script executable image is not aligned to 4\n");
    return nullptr;
  }
  mash_info info(2, bytes, size, true);
  auto* exe = info.ok() ? take_record<script_executable>(info) : nullptr;
  if (exe == nullptr || !script_executable_unmash(exe, info) || !info.ok()) {
    debug_printf("script executable image of %u bytes is truncated or damaged\n", size);
    return nullptr;
  }
  // Checked before the run-time setup, so a refused image has no strings counted and no lock
  // records made that would need undoing.
  if (!script_executable_check(*exe)) return nullptr;
  script_executable_post_unmash(exe);
  return exe;
}

script_function* script_function_by_number(const script_executable& exe, uint32_t object, uint32_t number) {
  // The load checks refuse chains that loop; the step bound keeps a record
  // that changed since from looping here.
  for (uint32_t steps = 0; object < exe.objects.count && steps <= exe.objects.count; ++steps) {
    const script_object* o = exe.objects[object];
    // Numbers continue from an object into its parent. With 3 own functions and 4 in the parent,
    // number 5 becomes 2 after the subtraction and names the parent's third function.
    if (number < o->functions.count) return o->functions[number];
    number -= o->functions.count;
    object = o->parent;  // -1 ends the walk
  }
  return nullptr;
}

// The same numbering for bound objects, whose parent word holds an address. It has no step bound
// and relies on the chain having passed the load checks; a null object gives null.
script_function* script_function_by_number(const script_object* object, uint32_t number) {
  for (; object != nullptr; object = object->parent_object()) {
    if (number < object->functions.count) return object->functions[number];
    number -= object->functions.count;
  }
  return nullptr;
}

void script_executable_post_unmash(script_executable* exe) {
  exe->resource_word = 0;
  // Counts the names and strings of the image as live; script_executable_teardown finalizes the
  // same three groups.
  exe->name.count_instance();
  for (uint32_t i = 0; i < exe->globals.count; ++i) exe->globals[i]->name.count_instance();
  for (uint32_t i = 0; i < exe->strings.count; ++i) exe->strings[i]->count_instance();
  for (uint32_t i = 0; i < exe->objects.count; ++i) {
    script_object* o = exe->objects[i];
    // The run-time words of the image mean nothing: no instances yet, and
    // the lock record is made here, all zero.
    o->executable = exe;
    o->global_instance = nullptr;
    o->instances = {nullptr, nullptr, 0};
    o->lock_record = nullptr;
    // Taking the lock makes the record on first need, and releasing it at once leaves it free for
    // later use.
    o->lock();
    o->unlock();
    // Added to the flags from the file, which are kept, whereas the executable's own flags below
    // are replaced as a whole.
    o->flags |= script_object_may_have_threads;
  }
  // A plain assignment, so linked, bound or started bits stored in the image do not survive, and
  // the executable begins as none of these.
  exe->flags = script_executable_has_threads | script_executable_in_pack;
}

void script_executable_teardown(script_executable* exe) {
  exe->flags &= ~script_executable_started;
  // Instances go without their destructors. An object keeps its lock record
  // while an instance is left to the runner that is inside it.
  script_function_cache_forget(exe);
  for (uint32_t i = 0; i < exe->objects.count; ++i) {
    script_object* o = exe->objects[i];
    o->destroy_all_instances();
    // A count above 0 means that an instance survived the call above, and its object must then
    // keep the record.
    if (o->instances.count == 0) o->release_lock_record();
  }
  // Only the strings are finalized here. The records and the code are not freed one by one,
  // because they lie in the image buffer.
  exe->name.finalize();
  for (uint32_t i = 0; i < exe->globals.count; ++i) exe->globals[i]->name.finalize();
  for (uint32_t i = 0; i < exe->strings.count; ++i) exe->strings[i]->finalize();
}
