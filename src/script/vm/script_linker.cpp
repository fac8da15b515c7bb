/*
 * Replaces the indices and offsets stored in a script executable with 32-bit addresses, in place,
 * so that records and operands hold their targets directly. script_link_check only reads, and
 * refuses what could not be resolved; bind resolves the object and function records and then makes
 * the global instances; link_script_executable walks the code and overwrites operands. The native
 * library and the variable files have to exist before linking, and whatever the code was linked to
 * has to stay at its address while that code is in use.
 */
#include "script/vm/script_linker.h"

#include <atomic>

#include "core/debug/debug.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_executable_reader.h"
#include "script/executable/script_instruction.h"
#include "script/executable/script_opcodes.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_var_container.h"

namespace {

std::atomic<script_resolve_pair_hook> resolve_pair_hook{nullptr};
// Set once, while the game installs its hooks.
script_link_kept_hooks kept_link_hooks{};

// For reports only: a null or empty name prints as "(unnamed)", so %s never gets a null.
const char* name_of(const script_executable& exe) {
  const char* n = exe.name.c_str();
  return n != nullptr && n[0] != '\0' ? n : "(unnamed)";
}

// The stored value is a byte offset, though code is an array of 16-bit words, hence the integer
// arithmetic. Bit 0 is cleared to land on a word: 0x25 gives the code's base plus 0x24.
uint32_t code_address(const script_executable& exe, uint32_t stored) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exe.code) + (stored & ~1u));
}

// Overwrites the offset with the address, so it may run only once per function; a second run would
// add the base again.
void bind_function(const script_executable& exe, script_function* f, script_object* owner) {
  f->owner = owner;
  f->code = code_address(exe, f->code);
}

// Bytes the value of a variable operand takes: its value slots, one at least.
uint32_t value_bytes(const script_instruction& d) { return d.header.value_bytes != 0 ? d.header.value_bytes : 4; }

// Only 1 selects the game file; every other number means the shared one.
const script_var_container* file_of(uint16_t which, const script_var_container* game,
                                    const script_var_container* shared) {
  return which == 1 ? game : shared;
}

// Every variable operand lies wholly inside the file it names.
bool variables_fit(const script_executable& exe, const script_var_container* game,
                   const script_var_container* shared) {
  const uint32_t words = exe.code_words();
  // Positions count 16-bit words, the header word first and its operands from at + 1; reports
  // print at * 2, the byte offset.
  for (uint32_t at = 0; at < words;) {
    script_instruction d;
    if (!script_decode(exe.code, words, at, &d)) return true;  // the record checks refuse this
    if (d.header.kind == script_kind_shared_var) {
      const uint16_t* w = exe.code + at + 1;
      const script_var_container* file = file_of(w[1], game, shared);
      // w[0] is the byte offset in the file and w[1] the file's number. The whole value has to
      // fit, not just its first byte: a 12-byte value at offset 96 needs a file of at least 108
      // bytes.
      if (file == nullptr || file->at(w[0], value_bytes(d)) == nullptr) {
        debug_printf("script executable '%s' is refused: the %s variable at offset %u (%u bytes) lies outside its "
                     "file of %u bytes (code 0x%x)\n",
                     name_of(exe), w[1] == 1 ? "game" : "shared", w[0], value_bytes(d),
                     file != nullptr ? file->data_size : 0, at * 2);
        return false;
      }
    }
    at += d.length_words;
  }
  return true;
}

// High half first: 0x12345678 is stored as 0x1234, 0x5678. Both words are replaced, so a caller
// has to read its indices out of them before this runs.
void write_operand(uint16_t* w, uint32_t value) {
  w[0] = static_cast<uint16_t>(value >> 16);
  w[1] = static_cast<uint16_t>(value & 0xFFFF);
}

uint32_t address_word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Null for an index past either list and also for a class that was deleted on its own, whose entry
// stays in the list as null.
script_library_function* native_of(uint32_t class_index, uint32_t function_index) {
  if (class_index >= script_library_class_count()) return nullptr;
  script_library_class* c = script_library_class_by_index(class_index);
  if (c == nullptr || function_index >= script_library_function_count(c)) return nullptr;
  return script_library_function_by_index(c, function_index);
}

}  // namespace

void set_script_resolve_pair_hook(script_resolve_pair_hook hook) { resolve_pair_hook.store(hook); }
script_resolve_pair_hook installed_script_resolve_pair_hook() { return resolve_pair_hook.load(); }
void set_script_link_kept_hooks(const script_link_kept_hooks& hooks) { kept_link_hooks = hooks; }
script_link_kept_hooks installed_script_link_kept_hooks() { return kept_link_hooks; }

// Changes nothing in the executable, so it can run before any decision to link. The record checks
// come first because the walk below relies on them: it uses each decoded instruction without
// testing whether the decoding succeeded.
bool script_link_check(const script_executable& exe, const script_var_container* game_vars,
                       const script_var_container* shared_vars) {
  if (!script_executable_check(exe)) return false;
  // The record checks take a jump to an odd byte for the instruction of its
  // word; the runner would land inside that word, so the link refuses it.
  const uint32_t classes = script_library_class_count();
  const uint32_t words = exe.code_words();
  for (uint32_t i = 0; i < exe.objects.count; ++i)
    if ((exe.objects[i]->prologue_skip & 1) != 0) {
      debug_printf("script executable '%s' is refused: object %u's prologue skip %u is odd\n", name_of(exe), i,
                   exe.objects[i]->prologue_skip);
      return false;
    }
  for (uint32_t at = 0; at < words;) {
    script_instruction d;
    script_decode(exe.code, words, at, &d);
    const uint16_t* w = exe.code + at + 1;
    const uint8_t op = d.header.opcode;
    bool odd = false;
    // Jump distances are in bytes and instructions start on words, so bit 0 has to be clear. A
    // switch is tested one round past its table: with 3 entries, rounds 0 to 2 read the table and
    // round 3 the trailing distance.
    if (op == script_op_jump || op == script_op_jump_if_false || op == script_op_jump_if_false_keep)
      odd = (d.short_operand() & 1) != 0;
    else if (op == script_op_switch && d.header.kind == script_kind_switch)
      for (uint32_t i = 0; i <= d.table_count(); ++i) odd |= ((i < d.table_count() ? d.table[i] : d.trailing) & 1) != 0;
    if (odd) {
      debug_printf("script executable '%s' is refused: a jump to an odd byte (code 0x%x)\n", name_of(exe), at * 2);
      return false;
    }
    // Named constants are resolved by their class: it has to exist.
    if (d.header.kind == script_kind_named_constant &&
        (w[0] >= classes || script_library_class_by_index(w[0]) == nullptr)) {
      debug_printf("script executable '%s' is refused: a named constant of library class %u, which does not exist "
                   "(code 0x%x)\n",
                   name_of(exe), w[0], at * 2);
      return false;
    }
    at += d.length_words;
  }
  // Variable offsets are judged only when both files are given; link_script_executable tests them
  // again in any case.
  if (game_vars != nullptr && shared_vars != nullptr && !variables_fit(exe, game_vars, shared_vars)) return false;
  return true;
}

void script_executable::bind() {
  if ((flags & script_executable_bound) != 0) {
    // A second load of an executable that stayed in pack memory: its
    // records are resolved already; only the global instances come back.
    flags |= script_executable_has_threads;
    for (uint32_t i = 0; i < objects.count; ++i)
      if ((objects[i]->flags & script_object_global) != 0) objects[i]->make_global_instance(0);
    return;
  }
  // The index is signed: a negative one, or one at or past the object count, means no globals
  // object and is stored as address 0.
  const int32_t gi = globals_object_index();
  script_object* globals = gi >= 0 && static_cast<uint32_t>(gi) < objects.count ? objects[static_cast<uint32_t>(gi)]
                                                                                 : nullptr;
  globals_object = address_word(globals);
  for (uint32_t i = 0; i < objects.count; ++i) {
    script_object* o = objects[i];
    o->executable = this;
    const int32_t p = o->parent_index();
    // Parents follow the same rule: of 3 objects, index 2 becomes the address of the last, while
    // -1 and 3 become 0.
    o->parent = p >= 0 && static_cast<uint32_t>(p) < objects.count ? address_word(objects[static_cast<uint32_t>(p)]) : 0;
    for (uint32_t j = 0; j < o->functions.count; ++j) bind_function(*this, o->functions[j], o);
  }
  // The local globals is the globals object and hides the member list of that name, hence this->.
  // Functions of this list get that object as owner, which is null when there is none.
  for (uint32_t i = 0; i < this->globals.count; ++i)
    if (this->globals[i]->function != nullptr) bind_function(*this, this->globals[i]->function, globals);
  // The global instances come once every record is resolved, so a
  // constructor thread sees a whole object tree.
  for (uint32_t i = 0; i < objects.count; ++i)
    if ((objects[i]->flags & script_object_global) != 0) objects[i]->make_global_instance(0);
}

// An executable already marked linked or deferred is left alone and answers true. The variables
// are tested before the first write, so a refusal leaves every operand as it was.
bool link_script_executable(script_executable* exe, const script_var_container* game_vars,
                            const script_var_container* shared_vars) {
  if ((exe->flags & (script_executable_link_deferred | script_executable_linked)) != 0) return true;
  if ((exe->flags & script_executable_link_refused) != 0 || !variables_fit(*exe, game_vars, shared_vars)) {
    exe->flags |= script_executable_link_refused | script_executable_link_deferred;
    return false;
  }
  // After the walk the operand words hold halves of addresses. This flag keeps a later call from
  // reading those as indices.
  exe->flags |= script_executable_linked;

  const uint32_t words = exe->code_words();
  // Loaded once, so a hook changed during the walk cannot split one executable between two
  // resolvers.
  const script_resolve_pair_hook pair = resolve_pair_hook.load();
  for (uint32_t at = 0; at < words;) {
    script_instruction d;
    if (!script_decode(exe->code, words, at, &d)) break;
    uint16_t* w = exe->code + at + 1;
    switch (d.header.kind) {
      case script_kind_string:
        write_operand(w, address_word(exe->strings[w[0]]->c_str()));
        break;
      case script_kind_function:
      case script_kind_callback_global:
      case script_kind_callback_object:
      case script_kind_callback_entity:
        // w[0] is the object's index and w[1] the function's number within it; both are read
        // before write_operand replaces them.
        write_operand(w, address_word(script_function_by_number(exe->objects[w[0]], w[1])));
        break;
      case script_kind_native: {
        script_library_function* f = native_of(w[0], w[1]);
        if (f == nullptr) {
          debug_printf(
              "your scripts are out-of-sync with this executable, try:\n  - make sure your executable is "
              "up-to-date\n  - force re-compile scripts, pack, build executable\n");
          // The stand-in reports once and faults the thread that calls it,
          // where a null would be called.
          f = script_missing_native();
        }
        write_operand(w, address_word(f));
        break;
      }
      // Writes the constant's value, not an address. script_link_check refuses a class that does
      // not exist; without that check having run, the operand becomes 0.
      case script_kind_named_constant: {
        script_library_class* c = script_library_class_by_index(w[0]);
        write_operand(w, c != nullptr ? c->resolve_constant(*exe->strings[w[1]]) : 0);
        break;
      }
      case script_kind_shared_var:
        // Neither the file nor the result of at is tested here: variables_fit has just passed with
        // the same two files and the same sizes.
        write_operand(w, address_word(file_of(w[1], game_vars, shared_vars)->at(w[0], value_bytes(d))));
        break;
      case script_kind_object:
      case script_kind_object_31:
      case script_kind_object_34:
      case script_kind_object_35:
        write_operand(w, address_word(exe->objects[w[0]]));
        break;
      case script_kind_resolved_pair:
        // Both words are string indices. With no hook installed the operand becomes 0.
        write_operand(w, pair != nullptr ? pair(exe->strings[w[0]]->c_str(), exe->strings[w[1]]->c_str()) : 0);
        break;
      default:
        break;
    }
    // The length comes from the decoding done before the write, so an operand just replaced by an
    // address is stepped over and never read as an instruction.
    at += d.length_words;
  }
  return true;
}
