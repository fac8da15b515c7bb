// Everything a behaviour-script text declares, and everything the system
// declares for it before any text is read, in one table of nested named
// scopes. Each scope keeps one name-ordered map per symbol kind; the table
// also keeps every symbol in definition order (the builder walks that list)
// and a registry of the files already parsed. It exists only while the
// game's main package loads: every text is parsed then, each one seeing what
// the texts before it declared, and the objects built from it outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ai/slim/text/parse/slim_value.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"

enum symbol_kind : int32_t {
  SYM_NONE = -1,
  SYM_KEYWORD = 0,
  SYM_COMMAND = 1,
  SYM_SENSE = 2,
  SYM_RULE = 3,
  SYM_ENUM_VALUE = 4,
  SYM_VALUE_OBJECT = 5,
  SYM_STATE = 6,
  SYM_MACHINE = 7,
  SYM_FUNCTION = 8,
  SYM_TYPE = 9,
  SYM_VARIABLE = 10,
};
inline constexpr int symbol_kind_count = 11;
inline constexpr uint32_t symbol_kind_bit(int32_t kind) { return 1u << kind; }
inline constexpr uint32_t all_symbol_kinds = (1u << symbol_kind_count) - 1;
// A symbol's built kind before the builder made anything of it.
inline constexpr int32_t symbol_built_nothing = 11;

const char* symbol_kind_name(int32_t kind);

class slim_parser;
struct slim_symbol;
struct slim_scope;

// Parse handlers are the parser's; the table only carries them.
using slim_parse_handler = slim_symbol* (*)(slim_parser&);

struct slim_file_entry {
  std::string name;
  string_hash hash;
};

struct slim_symbol {
  // Payload, by kind: the parse handler of a keyword or type, the value of a
  // named constant, the address of a native function, the members of a
  // machine (its statement results in order).
  slim_parse_handler handler = nullptr;
  int32_t value = 0;
  void* address = nullptr;
  std::vector<slim_symbol*> members;
  // An instance's arguments after defaults; a class keyword's defaults (kind
  // -1 where a parameter has none); a type's accepted kinds.
  std::vector<parse_value> values;
  // Per parameter, the literal kinds accepted (value constructors only).
  std::vector<uint32_t> accepted_kinds;
  void* built_object = nullptr;
  int32_t built_kind = symbol_built_nothing;
  int32_t kind = SYM_NONE;
  // An instance's matched class signature; a keyword's next overload.
  slim_symbol* signature = nullptr;
  slim_scope* scope = nullptr;
  const slim_file_entry* file = nullptr;
  uint8_t const_mark = 0;
  uint8_t pointer_mark = 0;
  mString name;  // the last component of its qualified name
};

// Byte-wise order of names (unsigned bytes, a prefix first), as
// std::string_view compares them, worked in line sixteen or four bytes at a
// time: the names of one scope share long prefixes
// ("slim_set_flag_command-0012"), and every define and lookup compares a
// handful of them. The last step overlaps the one before it rather than
// going byte by byte; the bytes it reads again are equal, so the first
// difference it finds is the first of all. Kept this small, it stays in
// line in the maps' searches. The texts come as words of their own (see
// symbol_table::lookup_text).
inline int compare_symbol_texts(const char* a_text, size_t a_size, const char* b_text, size_t b_size) {
  const size_t n = a_size < b_size ? a_size : b_size;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a_text);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b_text);
  if (n >= 16) {
    size_t i = 0;
    for (;;) {
      if (i + 16 > n) i = n - 16;
      const uint32_t differ =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i))))) ^
          0xFFFFu;
      if (differ) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(differ));
        return p[at] < q[at] ? -1 : 1;
      }
      if (i + 16 == n) break;
      i += 16;
    }
  } else if (n >= 4) {
    size_t i = 0;
    for (;;) {
      if (i + 4 > n) i = n - 4;
      uint32_t x, y;
      std::memcpy(&x, p + i, 4);
      std::memcpy(&y, q + i, 4);
      if (x != y) return __builtin_bswap32(x) < __builtin_bswap32(y) ? -1 : 1;
      if (i + 4 == n) break;
      i += 4;
    }
  } else {
    for (size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  return a_size < b_size ? -1 : (a_size > b_size ? 1 : 0);
}
inline int compare_symbol_names(std::string_view a, std::string_view b) {
  return compare_symbol_texts(a.data(), a.size(), b.data(), b.size());
}

// Whether two texts of `n` bytes are the same, in line, sixteen or four
// bytes a step, the last step overlapping the one before: words are short,
// and a library call costs more than the compare.
inline bool same_name_bytes(const char* a, const char* b, size_t n) {
  if (n >= 16) {
    auto same = [a, b](size_t at) {
      return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)))) == 0xFFFF;
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (!same(i)) return false;
    return i == n || same(n - 16);
  }
  if (n >= 4) {
    auto same = [a, b](size_t at) {
      uint32_t x, y;
      std::memcpy(&x, a + at, 4);
      std::memcpy(&y, b + at, 4);
      return x == y;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
      if (!same(i)) return false;
    return i == n || same(n - 4);
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Copies `n` bytes, in line up to thirty-two (two overlapping steps, never
// past either end): the texts a table keeps are mostly that short (a unique
// name is its class's and five more), and a library call costs more than
// the copy.
inline void copy_short_text(char* to, const char* from, size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), y);
  } else if (n >= 8) {
    uint64_t x, y;
    std::memcpy(&x, from, 8);
    std::memcpy(&y, from + n - 8, 8);
    std::memcpy(to, &x, 8);
    std::memcpy(to + n - 8, &y, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, from, 4);
    std::memcpy(&y, from + n - 4, 4);
    std::memcpy(to, &x, 4);
    std::memcpy(to + n - 4, &y, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

inline bool same_symbol_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_name_bytes(a.data(), b.data(), a.size());
}

struct symbol_name_less {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return compare_symbol_names(a, b) < 0; }
};

// One scope's symbols of one kind, ordered by byte-wise comparison of the
// names: a sorted run of (name, symbol) entries, searched by halving. The
// symbols themselves never move (they are made in the table's arena), so
// they are held by pointer everywhere else; the names are texts kept there
// too (terminated). A scope holds tens to a few hundred names of a kind, and
// most new ones go at the end or right after a name whose place is known,
// so a sorted run costs less to fill and search than a tree of nodes.
class slim_symbol_map {
 public:
  struct entry {
    const char* text;
    uint32_t size;
    slim_symbol* symbol;
    std::string_view name() const { return {text, size}; }
  };

  explicit slim_symbol_map(std::pmr::memory_resource* arena) : entries_(arena) {}

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const entry* begin() const { return entries_.data(); }
  const entry* end() const { return entries_.data() + entries_.size(); }
  const entry& operator[](size_t at) const { return entries_[at]; }

  // The place of the first name not before `name` (size() when none is).
  size_t lower_bound(const char* text, size_t length) const {
    size_t low = 0;
    size_t count = entries_.size();
    const entry* e = entries_.data();
    while (count > 0) {
      const size_t half = count / 2;
      const entry& at = e[low + half];
      if (compare_symbol_texts(at.text, at.size, text, length) < 0) {
        low += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return low;
  }
  size_t lower_bound(std::string_view name) const { return lower_bound(name.data(), name.size()); }
  // The symbol of exactly this name, or null.
  slim_symbol* find(std::string_view name) const {
    const size_t at = lower_bound(name);
    if (at == entries_.size()) return nullptr;
    const entry& e = entries_[at];
    return e.size == name.size() && same_name_bytes(e.text, name.data(), name.size()) ? e.symbol : nullptr;
  }
  // Files a symbol at `at`, which must be its place in the order. The
  // entry is written field by field where it goes: one built beside it and
  // copied whole would be read as wider words than it was written in, and
  // wait for the writes. `count` is the map's size, which the caller has
  // read already (worked out of the ends, it costs a multiply).
  void insert_at(size_t at, size_t count, const char* text, size_t length, slim_symbol* symbol) {
    last_filed_ = at;
    const size_t later = count - at;
    // A scope that holds a name of a kind mostly holds more of them: room
    // for some at once, rather than growing one, two, four...
    if (entries_.capacity() == 0) entries_.reserve(16);
    entries_.emplace_back();
    entry* e = entries_.data() + at;
    if (later) std::memmove(e + 1, e, later * sizeof(entry));
    e->text = text;
    e->size = static_cast<uint32_t>(length);
    e->symbol = symbol;
  }
  // Where insert_at filed its last name (names filed before it since have
  // moved it on: a guess, to be checked).
  size_t last_filed() const { return last_filed_; }

 private:
  std::pmr::vector<entry> entries_;
  size_t last_filed_ = 0;
};

struct slim_scope {
  explicit slim_scope(std::pmr::memory_resource* arena = std::pmr::get_default_resource());

  slim_symbol_map maps[symbol_kind_count];
  std::string name;
  slim_scope* parent = nullptr;
  slim_scope* first_child = nullptr;
  slim_scope* next_sibling = nullptr;
  // The end of the sibling chain of the children, where the next one goes.
  slim_scope* last_child = nullptr;
  // The children by name, beside the sibling links (which keep the order
  // they were made in): a file of many machines has many siblings.
  std::map<std::string, slim_scope*, std::less<>> children;

  // Exact name, in this scope only.
  slim_symbol* find(int32_t kind, std::string_view name);
  // This scope's child of exactly this name.
  slim_scope* child(std::string_view name) const;
};

// Splitting qualified names ("a::b::c"): the text before the first "::";
// the text before the last one (below: whether there is one, and the part
// after the last).
std::string_view leading_scope(std::string_view name);
std::string_view qualifier_of(std::string_view name);

// Whether the text holds the byte `c`, in line and sixteen bytes a step:
// nearly every word a text looks up is asked this first, and nearly none
// holds a ':' or a '-'. Every load stays inside the text.
inline bool holds_byte(const char* p, size_t n, char c) {
  if (n >= 16) {
    const __m128i wanted = _mm_set1_epi8(c);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), wanted)))
        return true;
    return i < n &&
           _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), wanted));
  }
  if (n >= 4) {
    // A zero byte of w ^ cccc is a c of w.
    const uint32_t spread = 0x01010101u * static_cast<unsigned char>(c);
    auto has = [p, spread](size_t at) {
      uint32_t w;
      std::memcpy(&w, p + at, 4);
      w ^= spread;
      return ((w - 0x01010101u) & ~w & 0x80808080u) != 0;
    };
    for (size_t i = 0; i + 4 <= n; i += 4)
      if (has(i)) return true;
    return has(n - 4);
  }
  for (size_t i = 0; i < n; ++i)
    if (p[i] == c) return true;
  return false;
}
inline bool holds_colon(const char* p, size_t n) { return holds_byte(p, n, ':'); }

// In line: every define asks, and nearly no name holds a ':' at all.
inline bool has_scope_operator(std::string_view name) {
  return holds_colon(name.data(), name.size()) && name.find("::") != std::string_view::npos;
}

std::string_view last_component_of_qualified(std::string_view name);
inline std::string_view last_component(std::string_view name) {
  // Most names have no ':' at all.
  if (!holds_colon(name.data(), name.size())) return name;
  return last_component_of_qualified(name);
}

class symbol_table;
// A canonical text of the table for golden tests: the scopes depth first in
// the order they were made, each with its symbols by kind and then by name,
// with their values, members and signatures (addresses left out, so two
// runs print the same text). With a file name, only the symbols defined
// while that file was parsed, and only the scopes holding some.
std::string dump_symbol_table(const symbol_table& table, const char* only_file = nullptr);

class symbol_table {
 public:
  static constexpr size_t reserved_symbols = 1024;

  // The vocabulary registered when a table is made (the native function
  // names and named constants). Empty until their registration is built.
  using registration = std::function<void(symbol_table&)>;

  // The one table of the main package load. create makes it (registering
  // the predeclared vocabulary) and destroy frees it with every symbol and
  // scope; objects built from the symbols are not touched. A second create
  // replaces a table still alive.
  static symbol_table& create();
  static void destroy();
  static symbol_table* current();
  // Run by every create, after the root scope exists. The provider of the
  // predeclared tables installs it; a test may install its own.
  static void set_predeclared(registration r);

  symbol_table();
  ~symbol_table();
  symbol_table(const symbol_table&) = delete;
  symbol_table& operator=(const symbol_table&) = delete;

  slim_scope& root() { return *root_; }
  const slim_scope& root() const { return *root_; }
  slim_scope& current_scope() { return *scopes_.back(); }
  const slim_scope& current_scope() const { return *scopes_.back(); }
  size_t scope_depth() const { return scopes_.size(); }
  const std::vector<slim_scope*>& scope_stack() const { return scopes_; }

  // Enters the current scope's child of exactly this name, made when absent.
  slim_scope& enter_scope(std::string_view name);
  // Leaves the innermost scope; the root is never left.
  void leave_scope();
  // Restores the stack to a depth it had (no deeper than now, at least 1).
  void restore_scope_depth(size_t depth);
  // Puts back a stack taken earlier from scope_stack() (scopes live as long
  // as the table, so the saved ones are still there).
  void restore_scope_stack(const std::vector<slim_scope*>& saved);

  // Places a symbol (root for keywords, else the current scope; a qualifier
  // walks to, and makes, its scopes). A symbol of this kind and name already
  // there is returned instead, and `s` is dropped.
  slim_symbol* define(int32_t kind, std::string_view name, slim_symbol&& s) {
    bool made;
    return place(kind, name.data(), name.size(), &s, made);
  }
  // The same for a symbol the caller fills in place: a new one is made
  // empty (`made` true); one already there is returned untouched.
  slim_symbol* define_in_place(int32_t kind, std::string_view name, bool& made) {
    return place(kind, name.data(), name.size(), nullptr, made);
  }
  slim_symbol* define(int32_t kind, std::string_view name, const slim_symbol& s) {
    return define(kind, name, slim_symbol(s));
  }
  // The first symbol found trying the kinds of the mask in code order.
  slim_symbol* lookup(uint32_t kind_mask, std::string_view name) const {
    return lookup_text(kind_mask, name.data(), name.size());
  }
  slim_symbol* lookup_kind(int32_t kind, std::string_view name) const;

  // Depth first over the scope tree from `start` (the root without one):
  // the kinds of the mask in that scope, then from its next sibling (and so
  // through the later siblings and their children), then from its first
  // child.
  slim_symbol* find_in_tree(uint32_t kind_mask, std::string_view name, slim_scope* start = nullptr);

  // The name an unnamed instance gets: the base, then base-0001, base-0002...
  std::string make_unique_name(int32_t kind, std::string_view base);
  // The same into `out`, whose room is reused from one name to the next.
  void make_unique_name(int32_t kind, std::string_view base, std::string& out);
  // make_unique_name into `out`, then define_in_place of that name: a name
  // made past the last of its base's numbered variants is placed right
  // after that one, without searching the map for its place again.
  slim_symbol* define_unique_in_place(int32_t kind, std::string_view base, std::string& out, bool& made) {
    return define_unique(kind, base.data(), base.size(), out, made);
  }

  // Adds a file name and makes it the current file; false when it was
  // registered before. Names are matched by their case-insensitive hash.
  bool register_file(std::string_view name);
  bool is_file_registered(std::string_view name) const;
  const slim_file_entry* current_file() const { return current_file_; }

  // A copy of the text, terminated, that lives as long as the table: the
  // texts of the values its symbols hold point there (mString::assign_unowned)
  // rather than owning a heap block each.
  const char* keep_text(const char* text, size_t length) {
    // In line while the chunk has room: a load keeps some hundred
    // thousand short texts.
    if (length + 1 > text_room_) return keep_text_in_new_room(text, length);
    char* kept = text_at_;
    text_at_ += length + 1;
    text_room_ -= length + 1;
    copy_short_text(kept, text, length);
    kept[length] = 0;
    return kept;
  }

  // Every symbol, in definition order.
  const std::vector<slim_symbol*>& symbols() const { return symbols_; }
  void for_each_symbol_of_kind(int32_t kind, const std::function<void(slim_symbol&)>& action) const;

  bool signatures_registered = false;

 private:
  slim_scope* make_child(slim_scope& parent, std::string_view name);
  // Walks a qualifier from `start`; null when a component names no scope
  // (and `create` is false).
  slim_scope* walk_qualifier(slim_scope* start, std::string_view qualifier, bool create);
  slim_scope* find_scope_upward(slim_scope* from, std::string_view name) const;
  slim_symbol* lookup_one(int32_t kind, std::string_view name) const;
  // lookup's work. The text comes as two words: a view passed whole is
  // loaded as one 8-byte word the caller stored as two, which stalls.
  slim_symbol* lookup_text(uint32_t kind_mask, const char* text, size_t length) const;
  struct unique_name_hint;
  // define's work: a new symbol is moved from `from`, or made empty without.
  // The name comes as two words (see lookup_text). With `after`, the name
  // is one make_unique_name just made from that hint of the kind's map in
  // the current scope, known to sort right after the hint's last (so it is
  // new, and holds no "::"); `recorded` tells whether the hint recorded it
  // as the name it made.
  slim_symbol* place(int32_t kind, const char* text, size_t length, slim_symbol* from, bool& made,
                     unique_name_hint* after = nullptr, bool recorded = false);
  // define_unique_in_place's work, the base as two words (see lookup_text).
  slim_symbol* define_unique(int32_t kind, const char* base, size_t base_length, std::string& work, bool& made);
  // make_unique_name's work: the hint the name was made from when the name
  // sorts right after its last (else null), and in `recorded` whether the
  // hint recorded it as its made name. The base comes as two words.
  unique_name_hint* make_unique_name_from_hint(int32_t kind, const char* base_text, size_t base_length,
                                               std::string& work, bool& recorded);
  const char* keep_text_in_new_room(const char* text, size_t length);

  // First, so it outlives every map whose nodes it holds.
  std::pmr::monotonic_buffer_resource arena_;
  // The rest of the arena chunk that keep_text cuts texts from.
  char* text_at_ = nullptr;
  size_t text_room_ = 0;
  // The same for symbols.
  slim_symbol* symbol_at_ = nullptr;
  size_t symbol_room_ = 0;
  std::vector<std::unique_ptr<slim_scope>> scope_storage_;
  slim_scope* root_;
  std::vector<slim_scope*> scopes_;
  std::map<uint32_t, std::unique_ptr<slim_file_entry>> files_;
  const slim_file_entry* current_file_ = nullptr;
  std::vector<slim_symbol*> symbols_;
  // For the bases unique names were made of lately, in which map, the last
  // of the base and its numbered variants in that map's order (kept up by
  // define): the next name need not search the map for it. A base is never
  // removed once there, so a hint stays true for the table's life.
  struct unique_name_hint {
    const slim_symbol_map* map = nullptr;
    std::string base;
    slim_symbol* last = nullptr;
    // Where `last` stood when the hint last saw it: names filed before it
    // since then have only moved it on.
    size_t last_at = 0;
    // A symbol whose name this hint made, and that name's number: while it
    // is `last`, the next number follows without reading its name back.
    const slim_symbol* numbered = nullptr;
    uint32_t number = 0;
    // The name made last from this hint (its number and what follows the
    // base), until a name of that text is placed.
    uint32_t made_number = 0;
    uint32_t made_suffix_length = 0;
    char made_suffix[12] = {};
  };
  static bool in_hint_range(const unique_name_hint& h, std::string_view name);
  // The place of the hint's last name in its map now.
  static size_t hint_place(unique_name_hint& h);
  // Room for a symbol, cut from chunks of the arena; the table ends every
  // symbol it made (all of them are in symbols_).
  slim_symbol* symbol_room() {
    if (symbol_room_ == 0) return symbol_room_in_new_chunk();
    --symbol_room_;
    return symbol_at_++;
  }
  slim_symbol* symbol_room_in_new_chunk();
  // Whether `s` is the current scope or one of its parents.
  bool in_scope_chain(const slim_scope* s) const;
  std::array<unique_name_hint, 16> unique_hints_;
  // The hints' maps side by side, so that the hints of one map are found
  // with a few compares: every define and unique name asks.
  alignas(16) std::array<const slim_symbol_map*, 16> hint_maps_{};
  // One bit per hint of `map`, by index.
  uint32_t hints_of_map(const slim_symbol_map* map) const {
    static_assert(std::tuple_size_v<decltype(unique_hints_)> == 16 && std::tuple_size_v<decltype(hint_maps_)> == 16);
    uint32_t bits = 0;
    if constexpr (sizeof(void*) == 4) {
      // Four maps to a compare, the four compares written out: as a loop
      // the compiler keeps the count and the shift by it.
      const __m128i key = _mm_set1_epi32(static_cast<int>(reinterpret_cast<uintptr_t>(map)));
      const __m128i* at = reinterpret_cast<const __m128i*>(hint_maps_.data());
      const auto four = [key, at](int i) {
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(at + i), key))));
      };
      bits = four(0) | four(1) << 4 | four(2) << 8 | four(3) << 12;
    } else {
      for (size_t i = 0; i < hint_maps_.size(); ++i) bits |= static_cast<uint32_t>(hint_maps_[i] == map) << i;
    }
    return bits;
  }
  size_t next_unique_hint_ = 0;
  size_t recent_unique_hint_ = 0;
  // Per name (its last component), the kinds that some scope holds a symbol
  // of under it. A lookup over several kinds skips the kinds no scope has
  // under that name before it walks any scope chain: most words of a text
  // are of one kind only. Names holding a '-' are not held (see
  // indexed_name): lookups of them walk the scopes.
  struct name_hash {
    using is_transparent = void;
    // In line, eight bytes a step in two chains that do not wait on each
    // other: every word of a text is hashed once or twice, words are short,
    // and the probe that follows waits on the hash. The last step overlaps
    // the one before it.
    size_t operator()(std::string_view v) const {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
      const size_t n = v.size();
      auto word = [p](size_t at) {
        uint32_t w;
        std::memcpy(&w, p + at, 4);
        return w;
      };
      auto mix = [](uint32_t h, uint32_t w) {
        h = (h ^ w) * 0x01000193u;
        return h ^ (h >> 15);
      };
      uint32_t a = 0x9E3779B9u ^ static_cast<uint32_t>(n);
      uint32_t b = 0x7F4A7C15u;
      if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
          a = mix(a, word(i));
          b = mix(b, word(i + 4));
        }
        if (i < n) {
          a = mix(a, word(n - 8));
          b = mix(b, word(n - 4));
        }
      } else if (n >= 4) {
        a = mix(a, word(0));
        b = mix(b, word(n - 4));
      } else {
        for (size_t i = 0; i < n; ++i) a = (a ^ p[i]) * 0x01000193u;
      }
      uint32_t h = a ^ (b * 0x85EBCA6Bu);
      h ^= h >> 13;
      h *= 0xC2B2AE35u;
      return h ^ (h >> 16);
    }
  };
  // Beside the kinds, the root's keyword of that name: a statement starts
  // with one, so most lookups over several kinds end there.
  // And the symbol defined last under the name, and whether it is the only
  // one (count stops at 2).
  struct name_entry {
    uint32_t kinds = 0;
    slim_symbol* root_keyword = nullptr;
    slim_symbol* latest = nullptr;
    uint32_t count = 0;
  };
  // Open addressing over a power-of-two table, at most half full, keyed by
  // views of the map keys (which live as long as the table); nothing is
  // ever removed. Entries move when it grows: hold one only until the next
  // insertion.
  class name_index {
   public:
    name_entry* find(std::string_view name) const {
      if (slots_.empty()) return nullptr;
      const uint32_t h = static_cast<uint32_t>(name_hash{}(name));
      for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
        const slot& s = slots_[i];
        if (!s.text) return nullptr;
        if (s.hash == h && s.size == name.size() && same_name_bytes(s.text, name.data(), name.size()))
          return const_cast<name_entry*>(&s.entry);
      }
    }
    // The entry of the name, made empty when it is not held yet, in one
    // probe: every symbol placed asks. A new entry keeps `name`'s text,
    // which must last as long as the index. `h` is the name's hash.
    name_entry& find_or_insert(std::string_view name, uint32_t h) {
      if ((used_ + 1) * 2 > slots_.size()) grow();
      for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
        slot& s = slots_[i];
        if (!s.text) {
          s.hash = h;
          s.size = static_cast<uint32_t>(name.size());
          // An empty name still needs a non-null text to mark its slot taken.
          s.text = name.data() ? name.data() : "";
          ++used_;
          return s.entry;
        }
        if (s.hash == h && s.size == name.size() && same_name_bytes(s.text, name.data(), name.size())) return s.entry;
      }
    }

    // Asks for the slot a probe for the hash starts at, ahead of the probe:
    // the table is larger than the caches, and a symbol placed has work
    // to do before it files its name.
    void prefetch(uint32_t h) const {
      if (!slots_.empty()) __builtin_prefetch(&slots_[h & mask_], 1);
    }

   private:
    struct slot {
      uint32_t hash = 0;
      uint32_t size = 0;
      const char* text = nullptr;
      name_entry entry;
    };
    void grow() {
      std::vector<slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
      old.swap(slots_);
      mask_ = static_cast<uint32_t>(slots_.size() - 1);
      for (const slot& s : old) {
        if (!s.text) continue;
        uint32_t i = s.hash & mask_;
        while (slots_[i].text) i = (i + 1) & mask_;
        slots_[i] = s;
      }
    }
    std::vector<slot> slots_;
    uint32_t mask_ = 0;
    size_t used_ = 0;
  };
  name_index kinds_by_name_;
  // Whether a name (a last component) is held in kinds_by_name_. A word of
  // a text ends before a '-', while every unique name holds one: most of a
  // table's names are unique names, which no lookup of a word asks for, and
  // without them the index is a fraction of the size. A lookup of a name
  // holding a '-' walks the scopes, as any lookup may.
  static bool indexed_name(const char* text, size_t length) { return !holds_byte(text, length, '-'); }
  // The symbols of the root found lately by unqualified name, by a few of
  // the name's bytes: a statement starts with a keyword, a text's
  // statements start with a handful of words, and its values name the
  // same constants again and again. A name's root keyword, once there,
  // stays what every lookup whose kinds hold keywords finds first; the only
  // symbol of its name, in the root, is what every lookup whose kinds hold
  // its kind finds, until a second one of that name is placed (which takes
  // it out). A slot holds the symbol's name text in the table.
  struct keyword_slot {
    const char* text = nullptr;
    uint32_t size = 0;
    slim_symbol* symbol = nullptr;
  };
  static constexpr size_t keyword_slots = 64;
  // For a name of at least one byte.
  static size_t keyword_slot_of(const char* text, size_t length) {
    const auto byte = [text](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(text[at])); };
    return (length * 3 + byte(0) * 5 + byte(length - 1) * 7 + byte(length / 2)) & (keyword_slots - 1);
  }
  mutable std::array<keyword_slot, keyword_slots> recent_keywords_{};
  void remember_found(slim_symbol* s, size_t length) const {
    if (length == 0) return;
    keyword_slot& slot = recent_keywords_[keyword_slot_of(s->name.c_str(), length)];
    slot.text = s->name.c_str();
    slot.size = static_cast<uint32_t>(length);
    slot.symbol = s;
  }
};
