/*
 * Turns parsed declarations into live runtime objects. A build slot names a C++ class and the
 * kinds of its positions; build_object reads the values through conversion rows, runs the
 * constructor over a block from the build allocator and records the block for later release.
 * Arrays, machines and rules have their own paths, because their size or argument forms vary.
 * Machine objects travel as untyped pointers to their slim_base part, and the casts back rely on
 * that. Commands that name a machine by text are noted in a shared list, which
 * resolve_named_machines empties once the machines are there.
 */
#include "ai/slim/build/slim_real_builder.h"

#include <cstring>
#include <iterator>
#include <new>
#include <tuple>
#include <type_traits>

#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_stand_in_classes.h"
#include "ai/slim/classes/motion/slim_anim_commands.h"
#include "ai/slim/classes/motion/slim_anim_senses.h"
#include "ai/slim/classes/target_slots/slim_capture_patrol_targets.h"
#include "ai/slim/classes/vehicles/slim_car_commands.h"
#include "ai/slim/classes/combat/slim_combat_commands.h"
#include "ai/slim/classes/combat/slim_combat_senses.h"
#include "ai/slim/classes/combat/slim_fight_director.h"
#include "ai/slim/classes/senses/slim_identity_senses.h"
#include "ai/slim/classes/target_slots/slim_maneuver_target.h"
#include "ai/slim/classes/motion/slim_navigation_commands.h"
#include "ai/slim/classes/target_slots/slim_position_commands.h"
#include "ai/slim/classes/senses/slim_probe_senses.h"
#include "ai/slim/classes/senses/slim_range_senses.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/classes/target_slots/slim_target_commands.h"
#include "ai/slim/classes/slim_timer_classes.h"
#include "ai/slim/classes/slim_var_commands.h"
#include "ai/slim/classes/vehicles/slim_vehicle_commands.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"

namespace slim {

slim_stand_in_command::slim_stand_in_command(const mString& command_name, uint32_t phase_mask, const char* word)
    : slim_command(command_name, phase_mask), class_word(word) {}

slim_stand_in_sense::slim_stand_in_sense(const mString& sense_name, const char* word)
    : slim_sense(sense_name, 0), class_word(word) {}

// None of the arguments is looked at: the answer is false for each controller, so a condition that
// rests on this sense alone is not met.
bool slim_stand_in_sense::evaluate(slim_generic_controller*, uint32_t, float) const { return false; }

}  // namespace slim

namespace slim::parser {

namespace {

using namespace slim_argument_shapes;

// A text whose c_str() is null reads as "", so callers can print it with %s or look at its first
// character without a test of their own. The pointer belongs to the text and lasts no longer than
// it does.
const char* text_of(const mString& text) { return text.c_str() != nullptr ? text.c_str() : ""; }

// Gives messages something to print for a declaration without a signature, which has no class name
// to offer.
const char* class_word_of(const slim_symbol& symbol) {
  return symbol.signature != nullptr ? text_of(symbol.signature->name) : "no class";
}

// One converted argument as a slot holds it until the constructor runs:
// it reads as the kind's C++ type, texts also as `const char*` (for
// constructors that hash or copy a name themselves) and built objects as a
// pointer to whatever the constructor takes.
template <slim_argument_kind K>
struct slot_value {
  using type = slim_argument_type<K>;
  // Value-initialised, so a slot whose position was never read, because another one failed first,
  // can still be destroyed normally.
  type v{};

  operator const type&() const { return v; }
  // Lets a built object meet whatever pointer type a constructor declares. Void is left out
  // because a void* parameter takes the operator above. Q repeats K as a parameter of the operator
  // itself, so that for other kinds the enable_if removes this operator instead of breaking the
  // whole class.
  template <class U, slim_argument_kind Q = K,
            std::enable_if_t<shape_of(Q) == shape::object && !std::is_void_v<U>, int> = 0>
  operator U*() const {
    // The stored pointer is the address of the slim_base part (see handle_of), which need not be
    // where the object starts. Going back through slim_base lets the compiler apply the offset; a
    // direct cast from void* to U* would skip it.
    if constexpr (std::is_base_of_v<slim_base, U>)
      return static_cast<U*>(static_cast<slim_base*>(v));
    else
      return static_cast<U*>(v);
  }
  template <slim_argument_kind Q = K,
            std::enable_if_t<shape_of(Q) == shape::text || shape_of(Q) == shape::var_string, int> = 0>
  operator const char*() const {
    // Either way a null text comes out as "", so a constructor that hashes or copies the
    // characters gets a real string.
    if constexpr (shape_of(Q) == shape::text)
      return text_of(v);
    else
      return v.variable.text != nullptr ? v.variable.text : "";
  }
};

// How a slot runs a class's constructor over its block.
template <class T>
struct slot_constructor {
  // The generic case hands the slots over in position order, and each converts itself to the
  // parameter it meets. A class whose constructor does not take its positions one for one needs a
  // specialisation, like those below.
  template <class... V>
  static T* make(void* block, const V&... v) {
    return new (block) T(v...);
  }
};

// location_option_var( target, direction a, direction b, distance,
// reference, relative to reference, flatten mode, explicit offsets ).
template <>
struct slot_constructor<location_option_var> {
  static location_option_var* make(void* block, uint32_t target, const float_option_var& direction_a,
                                   const float_option_var& direction_b, const float_option_var& distance,
                                   uint32_t reference, const flag_option_var& relative,
                                   const float_option_var& flatten, const flag_option_var& explicit_offsets) {
    // The constructor takes the target alone, so the other seven positions are assigned once the
    // object exists.
    auto* v = new (block) location_option_var(target);
    v->direction_a = direction_a;
    v->direction_b = direction_b;
    v->distance = distance;
    v->reference = reference;
    v->relative_to_reference = relative;
    v->flatten_mode = flatten;
    v->explicit_offsets = explicit_offsets;
    return v;
  }
};

// The classes whose count (position 2) stands beside the arrays that follow
// it: the count never passes what an array the text wrote holds, so a
// count larger than the list is the list's length.
template <class T>
struct counted_slot_constructor {
  // N, P, C, A and B are deduced as slot_value types, not as the values they hold. That is why the
  // raw value is read through .v and the stored type through B::type.
  template <class N, class P, class C, class A, class B, class... Rest>
  static T* make(void* block, const N& name, const P& phases, const C& count, const A& first, const B& second,
                 const Rest&... rest) {
    // With a written count of 4 and arrays of 3 and 2 elements, this clamp gives 3 and the next
    // one 2. A block that was not recorded as an array holds 0 elements for the look-up, so n
    // becomes 0 instead of the written count.
    int32_t n = clamp_to_array_count(first.v, count.v);
    // A second position that is a plain value, such as the float option variable of
    // slim_fd_run_batch_commands_on_subgroup_command, has no element count. The test on the stored
    // type keeps the look-up from being compiled for it.
    if constexpr (std::is_same_v<typename B::type, void*>) n = clamp_to_array_count(second.v, n);
    return new (block) T(name, phases, n, first, second, rest...);
  }
};
// build_positions goes through slot_constructor<T>, so a counted class has to be named here to get
// its count checked. Without the specialisation the generic make would pass the written number
// straight on.
template <>
struct slot_constructor<slim_fd_run_batch_commands_on_subgroup_command>
    : counted_slot_constructor<slim_fd_run_batch_commands_on_subgroup_command> {};
// Positions 3 and 4 are both arrays here, read side by side, so the shorter one bounds the count.
template <>
struct slot_constructor<slim_fd_set_float_vars_on_subgroup_command>
    : counted_slot_constructor<slim_fd_set_float_vars_on_subgroup_command> {};
template <>
struct slot_constructor<slim_fd_set_targets_on_subgroup_command>
    : counted_slot_constructor<slim_fd_set_targets_on_subgroup_command> {};

// Ends the object but does not free its memory; slim_release_built_objects frees the block right
// after. T must be the very type built in the block, because the record keeps the block's address
// and not the slim_base handle.
template <class T>
void destroy_object(void* block, uint32_t, const void*) {
  static_cast<T*>(block)->~T();
}

// What a built object is handed around as: a machine object by its base, so
// that every reader of an untyped result can take it as a slim_base.
template <class T>
void* handle_of(T* object) {
  // Where the slim_base part is not at the start of the object, the handle and the block differ. A
  // handle must therefore never be given to the allocator or to a record, both of which need the
  // address the allocation returned.
  if constexpr (std::is_base_of_v<slim_base, T>)
    return static_cast<void*>(static_cast<slim_base*>(object));
  else
    return static_cast<void*>(object);
}

// Destroys one array element in place, by the kind of its conversion row.
using destroy_in_place = void (*)(void* element);
template <slim_argument_kind K>
void destroy_element(void* element) {
  using T = slim_argument_type<K>;
  // For a plain type such as a number the explicit destructor call compiles and does nothing, so
  // each kind can have an entry in the table below.
  static_cast<T*>(element)->~T();
}
// Indexed by the kind of a conversion row, so the entries have to stand in the order of the kind
// values.
constexpr destroy_in_place element_destroyers[] = {
#define SLIM_ARGUMENT_KIND(kind, type_name, element_name, element_size, name_hash) &destroy_element<SLIM_##kind>,
#include "ai/slim/build/slim_argument_kinds.inc"
#undef SLIM_ARGUMENT_KIND
};
// Compares the length only; the order of the entries depends on the included list.
static_assert(std::size(element_destroyers) == slim_argument_kind_count);

// Called when the array's record is released. The context is the row that filled the array, kept
// as a bare pointer, so the rows must outlive the arrays built with them.
void destroy_value_array(void* block, uint32_t count, const void* context) {
  const auto* row = static_cast<const slim_conversion*>(context);
  if (row == nullptr || row->literal_kind == SLIM_SYMBOL) return;  // copies of declared objects own nothing more
  const uint32_t size = slim_argument_kind_info_of(row->kind).element_size;
  // Elements lie element_size bytes apart: with a size of 8, element 2 starts at offset 16. The
  // size comes from the same table that build_variable used to lay them out, so the two agree.
  for (uint32_t i = 0; i < count; ++i) element_destroyers[row->kind](static_cast<char*>(block) + i * size);
}

// The slots of a pointer array came from row->convert, one call each, and the same row takes them
// back here. The block holding the slots is freed by the caller.
void destroy_pointer_array(void* block, uint32_t count, const void* context) {
  const auto* row = static_cast<const slim_conversion*>(context);
  if (row == nullptr || row->literal_kind == SLIM_SYMBOL) return;  // the objects belong to their declarations
  // The record does not keep the values the elements were converted from, so release is given an
  // empty one.
  const parse_value none{};
  for (uint32_t i = 0; i < count; ++i) row->release(static_cast<void**>(block)[i], none);
}

// The commands that name a machine by text, and the names, for the second
// look-up once every machine is there.
struct named_machine_reference {
  // The handle as the build returned it, that is the slim_base address; resolve_named_machines
  // casts it back from there.
  void* command;
  bool run_submachine;  // else set-current-machine-for-type
  mString machine_name;
};
// Shared by all builders of the process: filled while commands are built, emptied by
// resolve_named_machines. No lock guards it, so noting and resolving have to happen on one thread.
std::vector<named_machine_reference>& named_machine_references() {
  static auto* references = new std::vector<named_machine_reference>();
  return *references;
}

void note_named_machine(void* command, bool run_submachine, const parse_value& name) {
  // A failed build leaves no command to fix up, and only a non-empty literal text can be looked up
  // later. In the other cases the command keeps the machine its construction gave it.
  if (command == nullptr || name.kind != SLIM_STRING || text_of(name.text)[0] == '\0') return;
  named_machine_references().push_back({command, run_submachine, name.text});
}

}  // namespace

real_builder::real_builder(symbol_table& table) : base_builder(table) {}
real_builder::~real_builder() = default;

// A position past the end reads as an empty value instead of an error, so callers can ask for
// positions the text may leave out. That value is static, which keeps the returned reference good
// after the call.
const parse_value& real_builder::argument_at(const slim_symbol& symbol, size_t position) {
  static const parse_value none{};
  return position < symbol.values.size() ? symbol.values[position] : none;
}

// Works in two steps: the kind and the value together pick a conversion row, then the row makes
// the converted value. Either step can fail, and then `out` is left untouched and the result is
// false. Converting a symbol can first build the declaration it names, so builds nest through this
// method.
template <slim_argument_kind K>
bool real_builder::read_argument(const slim_symbol& symbol, size_t position, slim_argument_type<K>& out) {
  using T = slim_argument_type<K>;
  const parse_value& value = argument_at(symbol, position);
  const slim_conversion* row = converters_.find_converter(K, value);
  if (row == nullptr) {
    debug_printf("slim: %s '%s': argument %u (%s) cannot be read from '%s'; nothing is built for it\n",
                 class_word_of(symbol), text_of(symbol.name), static_cast<unsigned>(position),
                 slim_argument_kind_info_of(K).name, text_of(value.text));
    return false;
  }
  // For an object kind the result is the object itself; for the others it points to a value that
  // is copied out below.
  void* converted = row->convert(value, conversion_context());
  if (converted == nullptr) return false;  // a symbol naming nothing of the sort: reported by the row
  if constexpr (shape_of(K) == shape::object)
    out = converted;
  else
    out = *static_cast<const T*>(converted);
  // Release has to come last, since the copy above still reads from the converted storage. Null
  // results have already returned, so release only sees what a conversion really made.
  row->release(converted, value);
  return true;
}

template <class T, slim_argument_kind... Kinds, size_t... I, class... Extra>
slim_build_result real_builder::build_positions(slim_symbol& symbol, int32_t code, std::index_sequence<I...>,
                                                const Extra&... extra) {
  // The block is taken before any argument is read, so each way out before the record has to give
  // it back by hand. When memory runs out here, nothing has been read yet, and the result carries
  // the kind code with a null object.
  void* block = slim_build_allocate(sizeof(T), alignof(T));
  if (block == nullptr) return {nullptr, code};
  constexpr size_t count = sizeof...(Kinds);
  using kinds = std::tuple<std::integral_constant<slim_argument_kind, Kinds>...>;
  // The slots live only until this function returns, so a constructor must copy any text or value
  // it wants to keep.
  std::tuple<slot_value<Kinds>...> values;
  bool read = true;
  // The last position first: the declarations that arguments name are built
  // depth first, last argument first.
  if constexpr (count != 0)
    ((read = read && read_argument<std::tuple_element_t<count - 1 - I, kinds>::value>(
                         symbol, count - 1 - I, std::get<count - 1 - I>(values).v)),
     ...);
  // After one failure the && stops further reads, so the positions before the failed one are
  // neither converted nor reported. Objects already built for later positions have records of
  // their own and stay; only this block is unrecorded and goes back here.
  if (!read) {
    slim_build_release(block);
    return {nullptr, code};
  }
  // The slots are passed in position order, whatever order they were read in. The extras follow
  // them and fill constructor parameters for which the text has no position.
  T* object = std::apply([&](const auto&... v) { return slot_constructor<T>::make(block, v..., extra...); }, values);
  // Objects built while the arguments were read are already recorded, so this one comes after
  // them. Release runs newest first and therefore destroys it before the objects it may point to.
  slim_record_built_object(block, &destroy_object<T>);
  return {handle_of(object), code};
}

// For classes whose constructor takes values already at hand. No conversion row is involved, so
// running out of memory is the one case that gives a null object.
template <class T, class... Args>
slim_build_result real_builder::make_object(int32_t code, const Args&... args) {
  void* block = slim_build_allocate(sizeof(T), alignof(T));
  if (block == nullptr) return {nullptr, code};
  T* object = new (block) T(args...);
  slim_record_built_object(block, &destroy_object<T>);
  return {handle_of(object), code};
}

// The kinds are listed by position; the index sequence exists to number them, so that
// build_positions can walk them backwards.
template <class T, slim_argument_kind... Kinds, class... Extra>
slim_build_result real_builder::build_object(slim_symbol& symbol, int32_t code, const Extra&... extra) {
  return build_positions<T, Kinds...>(symbol, code, std::make_index_sequence<sizeof...(Kinds)>(), extra...);
}

// ---- arrays, machines, rules ------------------------------------------------------------------

slim_build_result real_builder::build_variable(slim_symbol& symbol) {
  const char* element_type = symbol.signature != nullptr ? text_of(symbol.signature->name) : "";
  const uint32_t count = static_cast<uint32_t>(symbol.values.size());
  const parse_value none{};
  // The first value alone picks the row, and that row then converts each element. A list is
  // therefore expected to hold one sort of literal throughout.
  const slim_conversion* row =
      converters_.find_type_converter(element_type, count != 0 ? symbol.values[0] : none);
  // An empty list may go without a row, since there is nothing to convert. With values present, a
  // missing row ends the build before any memory is taken.
  if (row == nullptr && count != 0) {
    debug_printf("slim: array '%s' of %s: no element conversion takes '%s'; nothing is built for it\n",
                 text_of(symbol.name), element_type, text_of(symbol.values[0].text));
    return {};
  }
  // The mark decides the layout: a pointer array holds one pointer per element, a value array
  // holds the elements themselves end to end.
  const bool pointers = symbol.pointer_mark != 0;
  // The 4 is used only when no row was found, and that gets this far only with a count of 0, so it
  // never changes the size.
  const uint32_t element_size = row != nullptr ? slim_argument_kind_info_of(row->kind).element_size : 4;
  // The count is widened before multiplying, so the product is formed in size_t. Five elements of
  // 12 bytes take 60 bytes; as pointers on a 64-bit platform they take 40.
  const size_t bytes = static_cast<size_t>(count) * (pointers ? sizeof(void*) : element_size);
  void* block = slim_build_allocate(bytes, 8);
  if (block == nullptr) return {};
  // An empty array still returns a block, since slim_build_allocate turns 0 bytes into 1. A
  // non-null pointer sets it apart from a failed build, and its recorded count of 0 makes
  // clamp_to_array_count give 0 for it.
  if (count == 0) {
    slim_record_built_array(block, 0, nullptr, nullptr);
    return {block, SLIM_BUILT_NONE};
  }
  if (pointers) {
    auto* slots = static_cast<void**>(block);
    for (uint32_t i = 0; i < count; ++i) slots[i] = row->convert(symbol.values[i], conversion_context());
    // Recorded after its elements are converted, so objects built on the way have earlier records
    // and are released after the array.
    slim_record_built_array(block, count, &destroy_pointer_array, row);
  } else {
    // Elements are written straight into the block instead of being made apart and copied, so
    // there is no release for each of them here. They end in destroy_value_array.
    for (uint32_t i = 0; i < count; ++i)
      row->convert_into(static_cast<char*>(block) + static_cast<size_t>(i) * element_size, symbol.values[i],
                        conversion_context());
    // The row goes along as context because the destroyer needs its kind twice, for the element
    // size and for the destructor.
    slim_record_built_array(block, count, &destroy_value_array, row);
  }
  return {block, SLIM_BUILT_NONE};
}

void* real_builder::build_machine(slim_symbol& symbol, const std::vector<void*>& members) {
  // Only machine objects go into the member list; a nested machine, option
  // variable or array at machine level is built but not listed. A member
  // that built nothing stays null there and ends the list for every reader.
  const size_t given = symbol.members.size();
  // One slot more than the members given, so the closing null fits even when all of them are
  // listed. Members that are not listed only leave slots unused at the end.
  void* block = slim_build_allocate(sizeof(slim_base*) * (given + 1), alignof(slim_base*));
  if (block == nullptr) return nullptr;
  auto* list = static_cast<slim_base**>(block);
  size_t n = 0;
  // Symbols and objects match by index, and the shorter of the two ends the walk.
  for (size_t i = 0; i < given && i < members.size(); ++i) {
    const slim_symbol* member = symbol.members[i];
    void* object = members[i];
    // Tested before the kind, so a null member of whatever kind takes a slot. A state, a failed
    // command and a sense give the list state, null, sense, null, and a reader that stops at the
    // first null sees the state alone.
    if (object == nullptr) {
      list[n++] = nullptr;
      continue;
    }
    // The kind also tells whether the pointer may be read as a slim_base. The four listed kinds
    // are handed around by that address, while a nested machine, for one, is returned by its own
    // address and must not be cast this way.
    switch (member != nullptr ? member->built_kind : SLIM_BUILT_NONE) {
      case SLIM_BUILT_STATE:
      case SLIM_BUILT_COMMAND:
      case SLIM_BUILT_RULE:
      case SLIM_BUILT_SENSE: list[n++] = static_cast<slim_base*>(object); break;
      default: break;
    }
  }
  list[n] = nullptr;
  // There is no destroy function because the members have records of their own and the list only
  // points at them. The recorded n counts the slots used, nulls for failed members included, but
  // not the closing null.
  slim_record_built_array(block, static_cast<uint32_t>(n), nullptr, nullptr);

  void* storage = slim_build_allocate(sizeof(slim_machine), alignof(slim_machine));
  // The list is already recorded at this point, so it is left to the general release; freeing it
  // here as well would free it twice.
  if (storage == nullptr) return nullptr;
  auto* machine = new (storage) slim_machine();
  machine->name = symbol.name;
  // The hash is made from the same text as the name, so code that changes one has to change the
  // other.
  machine->name_hash = string_hash(compute_string_hash(text_of(symbol.name)));
  machine->members = list;
  // Recorded after the list and the members, so a newest-first release destroys the machine while
  // both still exist.
  slim_record_built_object(storage, &destroy_object<slim_machine>);
  return machine;
}

void* real_builder::build_rule(slim_symbol& symbol) {
  // slim_rule( "name", &from, &to, "condition" ), or the shorter forms
  // whose first text is the condition: ( "condition", &from, &to ) and
  // ( "condition", &from ).
  const size_t count = symbol.values.size();
  // Positions that the text leaves out come back as the empty value of argument_at, so all four
  // can be fetched before the count is looked at.
  const parse_value& name = argument_at(symbol, 0);
  const parse_value& from_value = argument_at(symbol, 1);
  const parse_value& to_value = argument_at(symbol, 2);
  const parse_value& condition_value = argument_at(symbol, 3);
  // The long and the short forms all begin with a text followed by a symbol, so this check fits
  // each of them. Which form it is comes out further down, from the count and the kind of position
  // 3.
  if (name.kind != SLIM_STRING || from_value.kind != SLIM_SYMBOL) {
    debug_printf("slim: rule '%s' needs a text and the state it leaves from; nothing is built for it\n",
                 text_of(symbol.name));
    return nullptr;
  }
  void* block = slim_build_allocate(sizeof(slim_rule), alignof(slim_rule));
  if (block == nullptr) return nullptr;
  // The state to go to is optional. If it is missing, cannot be read or is no plain state, `to`
  // stays null and the rule is still built. It is read before the state at position 1, which keeps
  // to the last-argument-first order of build_positions.
  slim_state* to = nullptr;
  if (count > 2 && to_value.kind == SLIM_SYMBOL) {
    slim_argument_type<SLIM_ARG_STATE> state = nullptr;
    if (read_argument<SLIM_ARG_STATE>(symbol, 2, state) && state != nullptr) {
      auto* base = static_cast<slim_base*>(state);
      // The downcast is valid only for this kind. The code can be checked first because the handle
      // already points to the slim_base part.
      if (base->kind_code == SLIM_KIND_STATE) to = static_cast<slim_state*>(base);
    }
  }
  // ( "go", &a, &b, "ready" ) gives a rule named "go" with the condition "ready". ( "ready", &a,
  // &b ) has only three values, so "ready" serves as both the name and the condition.
  const mString condition = count > 3 && condition_value.kind == SLIM_STRING ? condition_value.text : name.text;
  slim_argument_type<SLIM_ARG_FROM_STATE> from = nullptr;
  // Unlike the target, the state left from is required. The block has no record yet, so it has to
  // go back here; a state built for the target keeps its own record.
  if (!read_argument<SLIM_ARG_FROM_STATE>(symbol, 1, from) || from == nullptr) {
    slim_build_release(block);
    return nullptr;
  }
  auto* rule = new (block) slim_rule(name.text, static_cast<slim_from_state*>(static_cast<slim_base*>(from)), to,
                                     condition);
  slim_record_built_object(block, &destroy_object<slim_rule>);
  // The record above holds the block, while the caller gets the slim_base address, the form in
  // which build_machine puts a rule into its member list.
  return static_cast<slim_base*>(rule);
}

// The symbol is not needed, as build_machine has already put the name and its hash into the
// machine. The cast mirrors that method's return, which is a slim_machine pointer and not a
// slim_base one.
void real_builder::register_machine(slim_symbol&, void* machine) {
  slim::register_machine(static_cast<slim_machine*>(machine));
}


// ---- the build slots --------------------------------------------------------------------------

// A class of the runtime, with the argument kinds of its positions.
#define SLIM_SLOT(code, name, ...)                                     \
  slim_build_result real_builder::build_##name(slim_symbol& symbol) { \
    return build_object<slim::name, __VA_ARGS__>(symbol, code);       \
  }
// A command or sense whose class is still to come: its stand-in, named and
// (a command, when position 1 is a number) phased as the text says.
#define SLIM_STAND_IN_COMMAND(name)                                     \
  slim_build_result real_builder::build_##name(slim_symbol& symbol) {   \
    return build_stand_in_command(symbol, #name);                       \
  }
#define SLIM_STAND_IN_SENSE(name)                                       \
  slim_build_result real_builder::build_##name(slim_symbol& symbol) {   \
    return build_stand_in_sense(symbol, #name);                         \
  }

// Each of these lines defines one method of real_builder, which the class has to declare. The
// kinds stand in the order of the text's positions and are passed on in that order, so they must
// match the constructor's parameters as well. For slim_skip_rules_command, for example, position 0
// is read as a text and positions 1 and 2 as numbers. Swapping two kinds changes what is read from
// both positions.
SLIM_SLOT(SLIM_BUILT_COMMAND, set_maneuver_target, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_CARDINAL_DIRECTION)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_add_actor_to_sub_group, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_ADD_TYPE, SLIM_ARG_FLOAT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_add_attack_to_queue_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_BOOL, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_add_point_of_interest_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_add_to_engagement_list_command, SLIM_ARG_MSTRING, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_add_to_target_hostiles_list_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_advance_patrol_target_command, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_alert_team_in_range_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_call_inside_car_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_clear_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_conditional_state_command, SLIM_ARG_SLIM_COMMAND, SLIM_ARG_FROM_STATE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_container_command, SLIM_ARG_SLIM_COMMAND, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_debug_print_var_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_delayed_command, SLIM_ARG_SLIM_COMMAND, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_draw_weapon_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_enable_weapon_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_fd_raise_event_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_fd_run_batch_commands_on_subgroup_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_INT, SLIM_ARG_SLIM_COMMANDS, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_fd_set_attack_targets_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VECTOR3D_OPTION_VAR)
// No excluded mask in the text: the command always excludes nobody.
slim_build_result real_builder::build_slim_fd_set_float_var_on_subgroup_command(slim_symbol& symbol) {
  // Five positions are read from the text, and the option variable of -1.0f follows them as the
  // sixth constructor argument.
  return build_object<slim::slim_fd_set_float_var_on_subgroup_command, SLIM_ARG_MSTRING, SLIM_ARG_INT,
                      SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR>(
      symbol, SLIM_BUILT_COMMAND, float_option_var(-1.0f));
}
// The number at position 2 does not reach the constructor as written: this class's
// slot_constructor first holds it to the arrays at positions 3 and 4.
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_fd_set_float_vars_on_subgroup_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_INT, SLIM_ARG_VAR_STRINGS, SLIM_ARG_MSTRINGS, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_fd_set_target_on_subgroup_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_fd_set_targets_on_subgroup_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VARS, SLIM_ARG_FLOAT_OPTION_VARS, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_find_optimal_car_seat_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_hack_experimental, SLIM_ARG_MSTRING, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_modify_hit_points_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_MOD_FLOAT_OPERATION)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_navigate_to_target_command, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_place_in_car_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_prepare_attack_combo_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_ATTACK_CHAIN_TYPE, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_raise_event_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_remove_actors_from_sub_group, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_remove_from_target_hostiles_list_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_als_coordinator, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_BOOL)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_als_desired_float_param_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_ALS_FLOAT_PARAMETER, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_attack_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_capture_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_combat_als_layer, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_ALS_LAYER_ID)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_combat_als_layer_from_param, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_desired_als_category, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_STRING_HASH_OPTION_VAR, SLIM_ARG_E_DESIRED_ALS_MODE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_desired_als_layer, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_ALS_LAYER_ID)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_desired_als_layer_from_param, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_flag_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_flag_on_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_MSTRING, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_float_var_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_global_grapple_cooldown_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_grapple_lock_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_BOOL)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_group_centroid, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VECTOR3D_OPTION_VAR, SLIM_ARG_INT, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_int_var_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_patrol_target_params_command, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_string_var_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_away_from_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_wander_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_SET_AS_TARGET, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_BOOL, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_from_position_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_VECTOR3D_OPTION_VAR, SLIM_ARG_INT, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_from_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_far_away_from_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_targets_on_capture_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_BOOL)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_near_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_MSTRING, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_var_to_range_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_var_to_speed_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_vector3d_var_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_VECTOR3D)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_setup_car_info_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_simple_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_COMMAND_FN_PTR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_step_timer_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_suppress_ancestor_value_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_STATE_EXIT_CODE, SLIM_ARG_STATE_EXIT_CODE, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_turn_to_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_LOCATION_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_update_evil_car_list_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_accelerate_to_max_speed_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_advance_waypoint_command, SLIM_ARG_MSTRING, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_clear_waypoints_command, SLIM_ARG_MSTRING, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_raise_done_event_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_STRING_HASH)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_set_max_speed_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_set_max_speed_from_patrol_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_stop_vehicle_command, SLIM_ARG_MSTRING, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_veh_turn_to_next_waypoint_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_float_var_on_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_vector3d_var_on_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_VECTOR3D, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_int_var_on_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_string_var_on_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_hash_var_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_STRING_HASH_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_hash_var_on_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_VAR_STRING, SLIM_ARG_STRING_HASH_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_target_from_team_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TEAM, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_INT, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_BOOL)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_call_exiting_car_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_skip_rules_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_activate_timer_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_restart_active_timer_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_deactivate_timer_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_COMMAND, slim_set_capture_navigation_target_command, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_container_sense, SLIM_ARG_SLIM_SENSE, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_COLLECTIVE_SENSE_LOGIC)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_on_ground_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_target_in_webcast_approach_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_on_wall_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_within_range_sense, SLIM_ARG_MSTRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_MSTRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_cramped_engager_sense, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING, SLIM_ARG_E_CARDINAL_DIRECTION, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_entity_type_within_range_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_ENTITY_TYPE, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_target_on_surface_sense, SLIM_ARG_MSTRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_WHICH_SURFACE_TEST, SLIM_ARG_LOCATION_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_has_target_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_target_hero_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_HERO_CHECK_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_target_ped_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_target_vehicle_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_target_prop_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_ancestor_return_value_sense, SLIM_ARG_MSTRING, SLIM_ARG_STATE_EXIT_CODE, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_has_parent_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_asg_category_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_ASG_STATE_CATEGORY, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_check_als_var_sense, SLIM_ARG_MSTRING, SLIM_ARG_VAR_STRING, SLIM_ARG_E_VARIABLE_TYPE, SLIM_ARG_E_MATH_SENSE_TEST, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_dead_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_anim_done_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_anim_done_sense, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_VAR_STRING, SLIM_ARG_VAR_STRING, SLIM_ARG_VAR_STRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_anim_state_done_sense, SLIM_ARG_MSTRING, SLIM_ARG_STRING_HASH_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_in_als_state_sense, SLIM_ARG_MSTRING, SLIM_ARG_VAR_STRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_in_als_category_sense, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_has_als_category_sense, SLIM_ARG_MSTRING, SLIM_ARG_STRING_HASH_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_has_grapple_react_cat_sense, SLIM_ARG_MSTRING, SLIM_ARG_INT, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_in_sync_anim_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_onscreen_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_standing_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_attacking_target_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_probe_sense, SLIM_ARG_MSTRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_INT, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_ENTITY_FILTER, SLIM_ARG_E_COLGEOM_FILTER, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_nav_probe_sense, SLIM_ARG_MSTRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_facing_target_sense, SLIM_ARG_MSTRING, SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_E_CARDINAL_DIRECTION, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_weapon_available_sense, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_damaged_target_sense, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_weapon_status_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_WEAPON_STATE, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_grapple_lock_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_grapple_cooldown_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_diff_targets_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_target_has_threat_capacity_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_on_target_hostile_list_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_within_range_of_surface_sense, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_within_no_fly_cone_sense, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_target_velocity_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_subgroup_member_sense, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_fd_has_target_sense, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_INT)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_flag_sense, SLIM_ARG_VAR_STRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_simple_sense, SLIM_ARG_MSTRING, SLIM_ARG_SENSE_FN_PTR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_random_sense, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT_OPTION_VAR)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_math_sense, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING, SLIM_ARG_E_MATH_SENSE_TEST, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_in_state_timer_sense, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_veh_is_turn_ahead_sense, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_veh_is_stop_ahead_sense, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_veh_need_to_turn_sense, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_veh_is_stopped_sense, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_veh_is_at_waypoint_sense, SLIM_ARG_MSTRING, SLIM_ARG_FLOAT, SLIM_ARG_E_WAYPOINT_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_veh_has_waypoint_sense, SLIM_ARG_MSTRING)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_target_carried_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_target_carrying_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_SENSE, slim_is_carrying_target_sense, SLIM_ARG_MSTRING, SLIM_ARG_E_AI_TARGET_TYPE)
SLIM_SLOT(SLIM_BUILT_STATE, slim_state, SLIM_ARG_MSTRING, SLIM_ARG_E_STATE_ASG_TYPE, SLIM_ARG_BOOL, SLIM_ARG_BOOL)
SLIM_SLOT(SLIM_BUILT_STATE, slim_metastate, SLIM_ARG_MSTRING, SLIM_ARG_S8)

#undef SLIM_SLOT
#undef SLIM_STAND_IN_COMMAND
#undef SLIM_STAND_IN_SENSE

// A stand-in keeps the name the text gives (else the declaration's own) and,
// for a command, a number at position 1 as its phases.
slim_build_result real_builder::build_stand_in_command(slim_symbol& symbol, const char* class_word) {
  const parse_value& first = argument_at(symbol, 0);
  const parse_value& second = argument_at(symbol, 1);
  const uint32_t phases = literal_accepts_kind(second, SLIM_INT) ? second.data : 0u;
  return make_object<slim_stand_in_command>(SLIM_BUILT_COMMAND, first.kind == SLIM_STRING ? first.text : symbol.name,
                                            phases, class_word);
}

slim_build_result real_builder::build_stand_in_sense(slim_symbol& symbol, const char* class_word) {
  const parse_value& first = argument_at(symbol, 0);
  return make_object<slim_stand_in_sense>(SLIM_BUILT_SENSE, first.kind == SLIM_STRING ? first.text : symbol.name,
                                          class_word);
}

// The machine-name commands look the machine up when built and again once
// every machine is prepared (resolve_named_machines).
slim_build_result real_builder::build_slim_run_submachine_command(slim_symbol& symbol) {
  // The machine named at position 1 may come from a file loaded later than this command. Building
  // goes ahead anyway, and the note below lets resolve_named_machines fill in the pointer
  // afterwards.
  slim_build_result built =
      build_object<slim_run_submachine_command, SLIM_ARG_MSTRING, SLIM_ARG_MSTRING, SLIM_ARG_INT>(
          symbol, SLIM_BUILT_COMMAND);
  // A failed build is passed on too; note_named_machine drops a null command.
  note_named_machine(built.object, true, argument_at(symbol, 1));
  return built;
}

slim_build_result real_builder::build_slim_set_current_machine_for_type_command(slim_symbol& symbol) {
  slim_build_result built = build_object<slim_set_current_machine_for_type_command, SLIM_ARG_MSTRING, SLIM_ARG_INT,
                                         SLIM_ARG_E_AI_MACHINE_TYPE, SLIM_ARG_MSTRING>(symbol, SLIM_BUILT_COMMAND);
  // In this class the machine's name stands at position 3. The false marks the class for
  // resolve_named_machines, which picks its cast by this flag alone; a wrong flag would write
  // through a pointer of the wrong type.
  note_named_machine(built.object, false, argument_at(symbol, 3));
  return built;
}

// ---- option-variable constructors -------------------------------------------------------------

slim_build_result real_builder::build_float_option_var(slim_symbol& symbol) {
  // The kind selects the constructor as well as the conversion: the slot reads as its kind's C++
  // type, and overload resolution picks the float_option_var constructor that fits. The numbered
  // variants that follow differ in nothing but that kind.
  return build_object<float_option_var, SLIM_ARG_FLOAT>(symbol, SLIM_BUILT_FLOAT_OPTION_VAR);
}
slim_build_result real_builder::build_float_option_var_2(slim_symbol& symbol) {
  return build_object<float_option_var, SLIM_ARG_P_CONST_CHAR>(symbol, SLIM_BUILT_FLOAT_OPTION_VAR);
}
slim_build_result real_builder::build_float_option_var_3(slim_symbol& symbol) {
  return build_object<float_option_var, SLIM_ARG_INT>(symbol, SLIM_BUILT_FLOAT_OPTION_VAR);
}
slim_build_result real_builder::build_float_option_var_4(slim_symbol& symbol) {
  return build_object<float_option_var, SLIM_ARG_E_AI_TARGET_TYPE>(symbol, SLIM_BUILT_FLOAT_OPTION_VAR);
}
slim_build_result real_builder::build_flag_option_var(slim_symbol& symbol) {
  // Works like the float variants: a bool and a text reach different constructors of
  // flag_option_var, so each needs its own slot.
  return build_object<flag_option_var, SLIM_ARG_BOOL>(symbol, SLIM_BUILT_FLAG_OPTION_VAR);
}
slim_build_result real_builder::build_flag_option_var_2(slim_symbol& symbol) {
  return build_object<flag_option_var, SLIM_ARG_P_CONST_CHAR>(symbol, SLIM_BUILT_FLAG_OPTION_VAR);
}
slim_build_result real_builder::build_vector3d_option_var(slim_symbol& symbol) {
  // A literal vector is read as one argument, not as three numbers, so this form has a single
  // position, just as the text form below does.
  return build_object<vector3d_option_var, SLIM_ARG_VECTOR3D>(symbol, SLIM_BUILT_VECTOR3D_OPTION_VAR);
}
slim_build_result real_builder::build_vector3d_option_var_2(slim_symbol& symbol) {
  return build_object<vector3d_option_var, SLIM_ARG_P_CONST_CHAR>(symbol, SLIM_BUILT_VECTOR3D_OPTION_VAR);
}
slim_build_result real_builder::build_string_hash_option_var(slim_symbol& symbol) {
  return build_object<string_hash_option_var, SLIM_ARG_STRING_HASH>(symbol, SLIM_BUILT_STRING_HASH_OPTION_VAR);
}
slim_build_result real_builder::build_string_hash_option_var_2(slim_symbol& symbol) {
  return build_object<string_hash_option_var, SLIM_ARG_P_CONST_CHAR>(symbol, SLIM_BUILT_STRING_HASH_OPTION_VAR);
}
slim_build_result real_builder::build_string_hash_option_var_3(slim_symbol& symbol) {
  // Reads the same kind as build_string_hash_option_var, so the two slots give equal results for
  // the same argument.
  return build_object<string_hash_option_var, SLIM_ARG_STRING_HASH>(symbol, SLIM_BUILT_STRING_HASH_OPTION_VAR);
}
slim_build_result real_builder::build_string_hash(slim_symbol& symbol) {
  // The result is a string_hash and not an option variable, and the code returned with it says so;
  // callers tell the untyped results apart by that code.
  return build_object<string_hash, SLIM_ARG_P_CONST_CHAR>(symbol, SLIM_BUILT_STRING_HASH);
}
slim_build_result real_builder::build_string_hash_2(slim_symbol& symbol) {
  return build_object<string_hash, SLIM_ARG_INT>(symbol, SLIM_BUILT_STRING_HASH);
}

slim_build_result real_builder::build_location_option_var(slim_symbol& symbol) {
  // The eight kinds match the eight values that slot_constructor<location_option_var>::make takes,
  // not the class's own constructor, which takes one. A position added or moved here has to be
  // changed there too.
  return build_object<location_option_var, SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ARG_FLOAT_OPTION_VAR,
                      SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_E_AI_TARGET_TYPE,
                      SLIM_ARG_FLAG_OPTION_VAR, SLIM_ARG_FLOAT_OPTION_VAR, SLIM_ARG_FLAG_OPTION_VAR>(
      symbol, SLIM_BUILT_LOCATION_OPTION_VAR);
}

// ---- the load's builder -----------------------------------------------------------------------

std::unique_ptr<base_builder> make_real_builder(symbol_table& table) { return std::make_unique<real_builder>(table); }

// Stays in force until another factory is set; the pipeline test takes it out again with a null
// one.
void install_real_builder() { set_slim_builder_factory(&make_real_builder); }

// An empty array and a block that was never recorded as an array both give 0, so the result cannot
// tell them apart.
uint32_t slim_array_element_count(const void* array) { return slim_built_array_count(array); }

int32_t clamp_to_array_count(const void* array, int32_t count) {
  // With 3 elements held, a count of 5 gives 3, a count of 2 stays 2 and -1 gives 0. For an array
  // without a record the held number is 0, so whatever the text wrote becomes 0.
  const int32_t held = static_cast<int32_t>(slim_built_array_count(array));
  if (count < 0) return 0;
  return count < held ? count : held;
}

// Belongs after the registration of the machines that may be named, since each name gets just this
// one further look-up. A name still unknown now is dropped with the rest at the end and is not
// tried again by a later call.
void resolve_named_machines() {
  for (const named_machine_reference& r : named_machine_references()) {
    // A machine found here replaces whatever the command found when it was built, so the later
    // look-up wins.
    slim_machine* machine = find_machine_by_name(text_of(r.machine_name));
    if (machine == nullptr) continue;  // still unknown: the command keeps what it found
    // The stored handle is a slim_base address, so it has to become a slim_base again before the
    // flag selects the derived class.
    auto* base = static_cast<slim_base*>(r.command);
    if (r.run_submachine)
      static_cast<slim_run_submachine_command*>(base)->machine = machine;
    else
      static_cast<slim_set_current_machine_for_type_command*>(base)->machine = machine;
  }
  // Looked up once, after every machine is prepared: the commands noted here
  // belong to this load, and may be released after it.
  named_machine_references().clear();
}

}  // namespace slim::parser
