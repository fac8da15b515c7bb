#pragma once
// How a lower area calls into a higher one. The lower area declares what it
// needs as a plain struct of pointers, `<owner>_services`, gives every member
// a default that answers as a process without the higher area would, and
// holds one table of it:
//
//   struct camera_game_services { bool (*view)(game*, camera_game_view*); ... };
//   extern service_table<camera_game_services> camera_game;   // the header
//
//   constexpr camera_game_services defaults = [] {              // the .cpp
//     camera_game_services s = answering_nothing<camera_game_services>();
//     s.show_message = report_message;
//     return s;
//   }();
//   constinit service_table<camera_game_services> camera_game{defaults};
//
// Callers read the services in force with `camera_game().view(...)`. The one
// area that owns the answers installs them at start-up (`install`) and takes
// them back at shut-down (`reset`); tests install fakes the same way, through
// `scoped_install`, which puts back what was in force when it goes.
//
// A member left null in an installed table keeps its default, so an
// installer sets only what it answers and every member in force is the
// installer's or the default. A member whose default is itself null (a
// handle the renderer lends, a callback handed on to a wait) stays null until
// someone installs it; its users test it.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace service_table_detail {

// Converts to any pointer (object or function) and to nothing else, so a
// struct that can be built from one of these per pointer-sized word holds
// pointers only: no flags, no counts, no padding.
struct any_pointer {
  template <class P>
  constexpr operator P*() const {
    return nullptr;
  }
};

template <class T, size_t... word>
constexpr bool built_from_pointers(std::index_sequence<word...>) {
  return requires { T{(static_cast<void>(word), any_pointer{})...}; };
}

}  // namespace service_table_detail

// A struct of pointers and nothing else, which lets a table treat it as an
// array of words: a null word is a member left unset.
template <class T>
concept service_struct = std::is_aggregate_v<T> && std::is_trivially_copyable_v<T> && sizeof(T) > 0 &&
                         sizeof(T) % sizeof(void*) == 0 &&
                         service_table_detail::built_from_pointers<T>(
                             std::make_index_sequence<sizeof(T) / sizeof(void*)>{});

// The default of a member that, without the higher area, answers nothing:
// false, 0 or null, or does nothing.
template <class R, class... A>
R no_answer(A...) {
  return R();
}

namespace service_table_detail {

// Converts to a function pointer of any signature: no_answer of it.
struct any_no_answer {
  template <class R, class... A>
  using function = R (*)(A...);
  template <class R, class... A>
  constexpr operator function<R, A...>() const {
    return &no_answer<R, A...>;
  }
};

template <class T, size_t... word>
constexpr T answering_nothing(std::index_sequence<word...>) {
  return T{(static_cast<void>(word), any_no_answer{})...};
}

}  // namespace service_table_detail

// A table of function pointers whose every member is no_answer: the defaults
// of most tables, with the few members that answer otherwise set after.
template <service_struct T>
constexpr T answering_nothing() {
  return service_table_detail::answering_nothing<T>(std::make_index_sequence<sizeof(T) / sizeof(void*)>{});
}

// What every table shares: its place in the process-wide list of tables, so a
// shut-down check can name each one still holding something other than its
// defaults (a removal that is missing), and a start-up check each member that
// nobody installed (an open seam). The app describes every table of the tree
// at start-up (its name, the library whose header declares it, its members'
// names), which lists it; any other table joins the list at its first
// install, never at a call: reading the services in force costs what it did.
class service_table_entry {
 public:
  service_table_entry(const service_table_entry&) = delete;
  service_table_entry& operator=(const service_table_entry&) = delete;

  // Whether every member in force is its default.
  bool at_default() const { return at_default_(this); }
  // Every member back to its default.
  void reset() { reset_(this); }
  // The services struct's type, as the compiler spells it.
  const char* name() const { return name_(); }
  service_table_entry* next_listed() const { return next_; }

  // The struct's members (each one pointer-sized word).
  size_t members() const { return members_; }
  // Whether the member in force at `member` (its index in the struct, below
  // members()) is its default.
  bool member_at_default(size_t member) const { return member_at_default_(this, member); }

  // Names the table and its members and lists it: `member_names` holds
  // members() names in the struct's order and, like the other two, lives as
  // long as the process. Until then a table has no names (null).
  void describe(const char* library, const char* table, const char* const* member_names) {
    library_ = library;
    table_ = table;
    member_names_ = member_names;
    list();
  }
  // The area folder whose header declares the table ("core", "world", ...).
  const char* library() const { return library_; }
  // The table's name as its header declares it ("camera_game").
  const char* table() const { return table_; }
  const char* member_name(size_t member) const {
    return member_names_ != nullptr && member < members_ ? member_names_[member] : nullptr;
  }

  // The most recently listed table; follow next_listed for the rest.
  static service_table_entry* first_listed() { return head_.load(std::memory_order_acquire); }

  // Whether an install that puts some member other than its default or the
  // one in force (a second installer, when the table is not at its
  // defaults) may go ahead: always while refusal is off, never once it is on
  // (each table has one provider, whose install fills it whole). A refused
  // install names the table through debug_printf.
  bool second_installer_allowed() const;
  // Turns refusal of a second installer on or off for the process (off until
  // a program turns it on); gives what it was.
  static bool refuse_second_installer(bool on);
  static bool refusing_second_installer() { return refusing_.load(std::memory_order_relaxed); }

 protected:
  using at_default_check = bool (*)(const service_table_entry*);
  using member_check = bool (*)(const service_table_entry*, size_t);
  using resetter = void (*)(service_table_entry*);
  using name_source = const char* (*)();
  constexpr service_table_entry(at_default_check at_default, member_check member_at_default, resetter reset,
                                name_source name, size_t members)
      : at_default_(at_default),
        member_at_default_(member_at_default),
        reset_(reset),
        name_(name),
        members_(members) {}

  // Joins the list once; safe against installs racing on other threads.
  void list() {
    if (listed_.load(std::memory_order_acquire) || listed_.exchange(true, std::memory_order_acq_rel)) return;
    service_table_entry* head = head_.load(std::memory_order_relaxed);
    do next_ = head;
    while (!head_.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
  }

 private:
  at_default_check at_default_;
  member_check member_at_default_;
  resetter reset_;
  name_source name_;
  size_t members_;
  const char* library_ = nullptr;
  const char* table_ = nullptr;
  const char* const* member_names_ = nullptr;
  service_table_entry* next_ = nullptr;
  std::atomic<bool> listed_{false};
  static inline constinit std::atomic<service_table_entry*> head_{nullptr};
  static inline constinit std::atomic<bool> refusing_{false};
};

namespace service_table_detail {
template <class T>
const char* type_name() {
  return __PRETTY_FUNCTION__;
}
}  // namespace service_table_detail

template <service_struct T>
class service_table : public service_table_entry {
 public:
  // Constant-initialised from constexpr defaults, so the table is usable
  // from any static initialiser.
  constexpr explicit service_table(const T& defaults)
      : service_table_entry(&in_force_is_default, &member_in_force_is_default, &reset_entry,
                            &service_table_detail::type_name<T>, sizeof(T) / sizeof(void*)),
        defaults_(defaults),
        in_force_(defaults) {}
  service_table(const service_table&) = delete;
  service_table& operator=(const service_table&) = delete;

  // The services in force.
  constexpr const T& operator()() const { return in_force_; }
  constexpr const T& defaults() const { return defaults_; }

  // Copies the table; its null members take the defaults. Answers false,
  // and changes nothing, when it refuses a second installer (see
  // second_installer_allowed). An install that only takes members back to
  // their defaults, or puts what is already in force, is a removal and is
  // never refused.
  bool install(const T& services) {
    list();
    const words w = with_defaults(services);
    if (refusing_second_installer() && !at_default() && puts_a_member(w) && !second_installer_allowed())
      return false;
    in_force_ = std::bit_cast<T>(w);
    return true;
  }
  // Every member back to its default.
  void reset() { in_force_ = defaults_; }
  // One member back to its default, the others as they are: the removal of
  // an installer that answers only some members of a table others share.
  template <class M>
  void reset(M T::*member) {
    in_force_.*member = defaults_.*member;
  }

 private:
  template <class>
  friend class scoped_install;

  // Puts `services` in force over whatever is, null members taking the
  // defaults: a scope's replacement and its restoring, never an installer.
  void put(const T& services) { in_force_ = std::bit_cast<T>(with_defaults(services)); }

  using words = std::array<uintptr_t, sizeof(T) / sizeof(uintptr_t)>;

  // `services` with its null members taking the defaults.
  words with_defaults(const T& services) const {
    words w = std::bit_cast<words>(services);
    const words fallback = std::bit_cast<words>(defaults_);
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i] == 0) w[i] = fallback[i];
    return w;
  }
  // Whether `w` puts some member that is neither its default nor in force.
  bool puts_a_member(const words& w) const {
    const words fallback = std::bit_cast<words>(defaults_);
    const words now = std::bit_cast<words>(in_force_);
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i] != fallback[i] && w[i] != now[i]) return true;
    return false;
  }
  static_assert(sizeof(words) == sizeof(T));

  static void reset_entry(service_table_entry* entry) { static_cast<service_table*>(entry)->reset(); }
  static bool in_force_is_default(const service_table_entry* entry) {
    const service_table& table = *static_cast<const service_table*>(entry);
    return std::bit_cast<words>(table.in_force_) == std::bit_cast<words>(table.defaults_);
  }
  static bool member_in_force_is_default(const service_table_entry* entry, size_t member) {
    const service_table& table = *static_cast<const service_table*>(entry);
    return member < std::tuple_size_v<words> &&
           std::bit_cast<words>(table.in_force_)[member] == std::bit_cast<words>(table.defaults_)[member];
  }

  T defaults_;
  T in_force_;
};

// The checks over every listed table (which are not at their defaults, all
// back to them) are in service_table_list.h.

// A member whose default is what the full game does (a debug hook the game
// leaves quiet, an answer that is genuinely "none"), so that nobody
// installing it is no gap. Declared at namespace scope in the .cpp beside the
// table's defaults, with the reason in a few words:
//
//   const service_default_declared camera_game_message_declared{
//       camera_game, "show_message", "the debug text is the game's"};
//
// The open-seam report lists these apart and does not count them open.
class service_default_declared {
 public:
  service_default_declared(const service_table_entry& table, const char* member, const char* reason)
      : table_(&table), member_(member), reason_(reason), next_(head_) {
    head_ = this;
  }
  service_default_declared(const service_default_declared&) = delete;
  service_default_declared& operator=(const service_default_declared&) = delete;

  const service_table_entry& table() const { return *table_; }
  const char* member() const { return member_; }
  const char* reason() const { return reason_; }
  const service_default_declared* next() const { return next_; }
  // The most recently declared; follow next for the rest. Declarations are
  // made by static initialisers, before any thread but the main one runs.
  static const service_default_declared* first() { return head_; }

 private:
  const service_table_entry* table_;
  const char* member_;
  const char* reason_;
  const service_default_declared* next_;
  static inline constinit const service_default_declared* head_ = nullptr;
};

// Installs a table for a scope and puts back, when it goes, the table that
// was in force when it came (the defaults, unless an outer scope or an
// installer put others). It replaces what is in force rather than installing
// over it, so scopes nest and a test may stand in for an installed table
// while a second installer is refused; scopes end in the reverse order.
template <class T>
class scoped_install {
 public:
  scoped_install(service_table<T>& table, const T& services) : table_(table), saved_(table()) {
    table.list();
    table.put(services);
  }
  ~scoped_install() { table_.put(saved_); }
  scoped_install(const scoped_install&) = delete;
  scoped_install& operator=(const scoped_install&) = delete;

 private:
  service_table<T>& table_;
  T saved_;
};
