#include "ai/slim/text/parse/symbol_table.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <mutex>
#include <new>

namespace {

std::unique_ptr<symbol_table>& the_table() {
  static std::unique_ptr<symbol_table> table;
  return table;
}

symbol_table::registration& predeclared() {
  static symbol_table::registration r;
  return r;
}

}  // namespace

const char* symbol_kind_name(int32_t kind) {
  static const char* const names[symbol_kind_count] = {
      "SYM_KEYWORD",      "SYM_COMMAND", "SYM_SENSE",   "SYM_RULE",     "SYM_ENUM_VALUE", "SYM_VALUE_OBJECT",
      "SYM_STATE",        "SYM_MACHINE", "SYM_FUNCTION", "SYM_TYPE",    "SYM_VARIABLE",
  };
  if (kind < 0 || kind >= symbol_kind_count) return "SYM_NONE";
  return names[kind];
}

slim_scope::slim_scope(std::pmr::memory_resource* arena)
    : maps{slim_symbol_map(arena), slim_symbol_map(arena), slim_symbol_map(arena), slim_symbol_map(arena),
           slim_symbol_map(arena), slim_symbol_map(arena), slim_symbol_map(arena), slim_symbol_map(arena),
           slim_symbol_map(arena), slim_symbol_map(arena), slim_symbol_map(arena)} {
  static_assert(symbol_kind_count == 11, "one map per symbol kind");
}

slim_symbol* slim_scope::find(int32_t kind, std::string_view name) {
  if (kind < 0 || kind >= symbol_kind_count) return nullptr;
  return maps[kind].find(name);
}

slim_scope* slim_scope::child(std::string_view wanted) const {
  auto it = children.find(wanted);
  return it != children.end() ? it->second : nullptr;
}


std::string_view leading_scope(std::string_view name) {
  size_t at = name.find("::");
  return at == std::string_view::npos ? std::string_view() : name.substr(0, at);
}

std::string_view qualifier_of(std::string_view name) {
  size_t at = name.rfind("::");
  return at == std::string_view::npos ? std::string_view() : name.substr(0, at);
}

std::string_view last_component_of_qualified(std::string_view name) {
  size_t at = name.rfind("::");
  return at == std::string_view::npos ? name : name.substr(at + 2);
}

symbol_table& symbol_table::create() {
  the_table() = std::make_unique<symbol_table>();
  if (predeclared()) predeclared()(*the_table());
  return *the_table();
}

void symbol_table::destroy() { the_table().reset(); }

symbol_table* symbol_table::current() { return the_table().get(); }

void symbol_table::set_predeclared(registration r) { predeclared() = std::move(r); }

namespace {

// Where every table's arena takes its chunks from, and gives them back to
// when the table ends. Tables come one after another (a package load makes
// one, a reload or the next package the next), and chunks handed back to
// the heap come back to the next table as fresh pages: its larger chunks
// are mapped anew each time, a fault on every page the parse then touches
// (about 500 a parse of a package the size of the full game's scripts,
// some 3% of its time). So up to 16 MB of returned chunks are kept (twice
// what such a package's table takes), each for a request of its own size
// and alignment, which the next table's arena makes in the same order as
// it grows; past that they go back to the heap.
class kept_chunks final : public std::pmr::memory_resource {
 public:
  static constexpr size_t most_kept = size_t{16} << 20;

 private:
  struct chunk {
    void* at;
    size_t bytes;
    size_t alignment;
  };
  void* do_allocate(size_t bytes, size_t alignment) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (size_t i = kept_.size(); i-- > 0;)
        if (kept_[i].bytes == bytes && kept_[i].alignment == alignment) {
          void* at = kept_[i].at;
          kept_bytes_ -= bytes;
          kept_[i] = kept_.back();
          kept_.pop_back();
          return at;
        }
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* at, size_t bytes, size_t alignment) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (kept_bytes_ + bytes <= most_kept) {
        kept_.push_back(chunk{at, bytes, alignment});
        kept_bytes_ += bytes;
        return;
      }
    }
    std::pmr::new_delete_resource()->deallocate(at, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::mutex lock_;
  std::vector<chunk> kept_;
  size_t kept_bytes_ = 0;
};

// Never destroyed: a table that ends while the process exits still gives
// its chunks back to it.
std::pmr::memory_resource* arena_chunks() {
  static kept_chunks* const chunks = new kept_chunks;
  return chunks;
}

}  // namespace

symbol_table::symbol_table() : arena_(arena_chunks()) {
  scope_storage_.push_back(std::make_unique<slim_scope>(&arena_));
  root_ = scope_storage_.back().get();
  scopes_.reserve(32);
  scopes_.push_back(root_);
  symbols_.reserve(reserved_symbols);
}

// Machine member lists, the symbols, the registry and the scopes go with
// their owners; nothing a builder made from the symbols is touched. The
// symbols lie in the arena: each is ended here, the room goes with it.
symbol_table::~symbol_table() {
  for (slim_symbol* s : symbols_) s->~slim_symbol();
}

slim_scope* symbol_table::make_child(slim_scope& parent, std::string_view name) {
  scope_storage_.push_back(std::make_unique<slim_scope>(&arena_));
  slim_scope* s = scope_storage_.back().get();
  s->name = std::string(name);
  s->parent = &parent;
  // Appended, so siblings keep the order they were made in.
  if (parent.last_child)
    parent.last_child->next_sibling = s;
  else
    parent.first_child = s;
  parent.last_child = s;
  parent.children.emplace(s->name, s);
  return s;
}

slim_scope& symbol_table::enter_scope(std::string_view name) {
  slim_scope& here = current_scope();
  slim_scope* s = here.child(name);
  if (!s) s = make_child(here, name);
  scopes_.push_back(s);
  return *s;
}

void symbol_table::leave_scope() {
  if (scopes_.size() > 1) scopes_.pop_back();
}

void symbol_table::restore_scope_depth(size_t depth) {
  if (depth < 1) depth = 1;
  while (scopes_.size() > depth) scopes_.pop_back();
}

void symbol_table::restore_scope_stack(const std::vector<slim_scope*>& saved) {
  if (saved.empty() || saved.front() != root_) return;
  scopes_ = saved;
}

slim_scope* symbol_table::find_scope_upward(slim_scope* from, std::string_view name) const {
  for (slim_scope* s = from; s; s = s->parent)
    if (slim_scope* c = s->child(name)) return c;
  return nullptr;
}

slim_scope* symbol_table::walk_qualifier(slim_scope* start, std::string_view qualifier, bool create) {
  slim_scope* s = start;
  for (;;) {
    size_t at = qualifier.find("::");
    std::string_view component = qualifier.substr(0, at);
    if (component.empty()) {
      // "::NAME" names the root, wherever the walk starts.
      s = root_;
    } else if (component != s->name) {
      slim_scope* found = find_scope_upward(s, component);
      if (!found) {
        if (!create) return nullptr;
        found = make_child(*s, component);
      }
      s = found;
    }
    if (at == std::string_view::npos) return s;
    qualifier.remove_prefix(at + 2);
  }
}



// The base itself, or the base and a character that sorts before '_'.
inline bool symbol_table::in_hint_range(const unique_name_hint& h, std::string_view name) {
  const size_t n = h.base.size();
  if (name.size() < n || !same_name_bytes(name.data(), h.base.data(), n)) return false;
  return name.size() == n || static_cast<unsigned char>(name[n]) < '_';
}

size_t symbol_table::hint_place(unique_name_hint& h) {
  const slim_symbol_map& map = *h.map;
  // The size once: worked out of the ends, it costs a multiply each time.
  const size_t size = map.size();
  size_t at = h.last_at;
  while (at < size && map[at].symbol != h.last) ++at;
  if (at == size) at = map.lower_bound(h.last->name.c_str(), static_cast<size_t>(h.last->name.length()));
  h.last_at = at;
  return at;
}

slim_symbol* symbol_table::symbol_room_in_new_chunk() {
  // Symbols are many and all go at once: they are cut from chunks of the
  // arena, not asked of it one by one.
  constexpr size_t chunk = 256;
  symbol_at_ = static_cast<slim_symbol*>(arena_.allocate(chunk * sizeof(slim_symbol), alignof(slim_symbol)));
  symbol_room_ = chunk;
  return symbol_room();
}

slim_symbol* symbol_table::place(int32_t kind, const char* text, size_t length, slim_symbol* from, bool& made,
                                 unique_name_hint* after, bool recorded) {
  const std::string_view name(text, length);
  made = false;
  if (kind < 0 || kind >= symbol_kind_count) return nullptr;
  slim_scope* target = kind == SYM_KEYWORD ? root_ : scopes_.back();
  std::string_view last = name;
  if (!after && has_scope_operator(name)) {
    target = walk_qualifier(target, qualifier_of(name), true);
    last = last_component(name);
  }
  // A name made from a hint holds the '-' of its number.
  const bool indexed = !after && indexed_name(last.data(), last.size());
  // The name index's slot is asked for now: the map's search and the
  // symbol's making hide the wait for it.
  const uint32_t hash = indexed ? static_cast<uint32_t>(name_hash{}(last)) : 0;
  if (indexed) kinds_by_name_.prefetch(hash);
  slim_symbol_map& map = target->maps[kind];
  // Read once: nothing below changes the map before the name is filed.
  const size_t count = map.size();
  // A name past the last of a base's numbered variants (the next unique
  // name, mostly) is new, and its place is right after that last one: no
  // other name can sort between the two.
  unique_name_hint* ranges[std::tuple_size_v<decltype(unique_hints_)>];
  size_t range_count = 0;
  uint32_t other_hints = hints_of_map(&map);
  // The hint the name was made from holds it, past its last: its place is
  // known. Only the other hints of the map are asked.
  if (after) other_hints &= ~(1u << static_cast<uint32_t>(after - unique_hints_.data()));
  for (uint32_t bits = other_hints; bits; bits &= bits - 1) {
    unique_name_hint& h = unique_hints_[static_cast<size_t>(__builtin_ctz(bits))];
    if (in_hint_range(h, last)) ranges[range_count++] = &h;
  }
  // The name against each range's last, once: the hints do not move until
  // the new name is placed.
  int order[std::tuple_size_v<decltype(unique_hints_)>];
  for (size_t i = 0; i < range_count; ++i)
    order[i] = compare_symbol_texts(last.data(), last.size(), ranges[i]->last->name.c_str(),
                                    static_cast<size_t>(ranges[i]->last->name.length()));
  size_t at = count + 1;
  if (after) {
    at = hint_place(*after) + 1;
  } else {
    for (size_t i = 0; i < range_count; ++i) {
      if (order[i] <= 0) continue;
      at = hint_place(*ranges[i]) + 1;
      break;
    }
  }
  if (at > count) {
    // Names often come in their order: past the last one, the place is the end.
    const size_t n = count;
    if (n == 0 || compare_symbol_texts(map[n - 1].text, map[n - 1].size, last.data(), last.size()) < 0) {
      at = n;
    } else {
      // A run of names that sort among the others ("s11", "s12"... after
      // "s10", between "s1" and "s2") goes right after the one filed last.
      const size_t guess = map.last_filed();
      if (guess + 1 < n && compare_symbol_texts(map[guess].text, map[guess].size, last.data(), last.size()) < 0 &&
          compare_symbol_texts(last.data(), last.size(), map[guess + 1].text, map[guess + 1].size) < 0) {
        at = guess + 1;
      } else {
        at = map.lower_bound(last);
        // The last name is not before this one, so `at` holds a name.
        if (compare_symbol_texts(map[at].text, map[at].size, last.data(), last.size()) == 0) return map[at].symbol;
      }
    }
  }
  assert(at == map.lower_bound(last) && (at == map.size() || map[at].name() != last));
  // The name's text, kept, is the map's key and the symbol's name.
  const char* kept = keep_text(last.data(), last.size());
  slim_symbol* placed = symbol_room();
  // A caller's symbol moves into the room; without one the symbol is made
  // there, so nothing is made twice. Its members all have their first
  // values: made without "()", it is not cleared to zeros first as well.
  if (from)
    new (placed) slim_symbol(std::move(*from));
  else
    new (placed) slim_symbol;
  // Listed at once: the table ends every symbol of its list.
  symbols_.push_back(placed);
  map.insert_at(at, count, kept, last.size(), placed);
  made = true;
  // Lookups remember only symbols they found through the index, so a name
  // it does not hold is in no remembered slot either.
  if (indexed) {
    name_entry& entry = kinds_by_name_.find_or_insert(std::string_view(kept, last.size()), hash);
    // A second symbol of a name makes the one found by it alone no longer
    // the answer everywhere; a root keyword stays the answer. (Only a name
    // of one symbol is remembered so.)
    if (entry.count == 1 && !last.empty()) {
      keyword_slot& found = recent_keywords_[keyword_slot_of(kept, last.size())];
      if (found.symbol && found.symbol != entry.root_keyword && found.size == last.size() &&
          same_name_bytes(found.text, kept, last.size()))
        found = keyword_slot{};
    }
    entry.kinds |= symbol_kind_bit(kind);
    if (kind == SYM_KEYWORD && target == root_) entry.root_keyword = placed;
    entry.latest = placed;
    if (entry.count < 2) ++entry.count;
  }
  // A new name among a base's numbered variants may be their new last.
  if (after) {
    after->last = placed;
    after->last_at = at;
    if (recorded) {
      after->numbered = placed;
      after->number = after->made_number;
    }
  }
  for (size_t i = 0; i < range_count; ++i) {
    if (order[i] <= 0) continue;
    unique_name_hint& h = *ranges[i];
    h.last = placed;
    h.last_at = at;
    // The name the hint made, placed: its number is known.
    if (h.made_suffix_length != 0 && last.size() == h.base.size() + h.made_suffix_length &&
        same_name_bytes(last.data() + h.base.size(), h.made_suffix, h.made_suffix_length)) {
      h.numbered = placed;
      h.number = h.made_number;
    }
  }
  placed->kind = kind;
  placed->scope = target;
  placed->file = current_file_;
  placed->name.assign_unowned(kept, static_cast<int>(last.size()));
  return placed;
}

bool symbol_table::in_scope_chain(const slim_scope* s) const {
  for (const slim_scope* c = scopes_.back(); c; c = c->parent)
    if (c == s) return true;
  return false;
}

slim_symbol* symbol_table::lookup_one(int32_t kind, std::string_view name) const {
  slim_scope* s = kind == SYM_KEYWORD ? root_ : scopes_.back();
  std::string_view last = name;
  size_t at = name.rfind("::");
  if (at != std::string_view::npos) {
    s = const_cast<symbol_table*>(this)->walk_qualifier(s, name.substr(0, at), false);
    if (!s) return nullptr;
    last = name.substr(at + 2);
  }
  for (; s; s = s->parent)
    if (slim_symbol* found = s->find(kind, last)) return found;
  return nullptr;
}

slim_symbol* symbol_table::lookup_text(uint32_t kind_mask, const char* text, size_t length) const {
  const std::string_view name(text, length);
  if (length > 0) {
    const keyword_slot& recent = recent_keywords_[keyword_slot_of(text, length)];
    if (recent.size == length && (kind_mask & symbol_kind_bit(recent.symbol->kind)) &&
        same_name_bytes(recent.text, text, length))
      return recent.symbol;
  }
  // The index answers lookups over several kinds; one kind walks at once.
  if (kind_mask & (kind_mask - 1)) {
    const std::string_view last = last_component(name);
    if (indexed_name(last.data(), last.size())) {
      const name_entry* held = kinds_by_name_.find(last);
      if (!held) return nullptr;
      const name_entry& entry = *held;
      kind_mask &= entry.kinds;
      if (last.size() == name.size()) {
        // Keywords are looked up in the root only, so an unqualified name
        // finds the root's keyword of its name, if any, before any other kind.
        if ((kind_mask & symbol_kind_bit(SYM_KEYWORD)) && entry.root_keyword) {
          remember_found(entry.root_keyword, length);
          return entry.root_keyword;
        }
        // The only symbol of its name is found exactly where the scope chain
        // reaches its scope (keywords only from the root); the latest of
        // several, when it is of the one kind asked for and in the current
        // scope, is what the walk would meet first.
        slim_symbol* latest = entry.latest;
        if (entry.count == 1) {
          if (!(kind_mask & symbol_kind_bit(latest->kind))) return nullptr;
          if (latest->kind == SYM_KEYWORD) return latest->scope == root_ ? latest : nullptr;
          if (latest->scope == root_) {
            remember_found(latest, length);
            return latest;
          }
          return in_scope_chain(latest->scope) ? latest : nullptr;
        }
        if (kind_mask == symbol_kind_bit(latest->kind) && latest->kind != SYM_KEYWORD &&
            latest->scope == scopes_.back())
          return latest;
      }
    }
  }
  for (int32_t kind = 0; kind < symbol_kind_count; ++kind)
    if (kind_mask & symbol_kind_bit(kind))
      if (slim_symbol* s = lookup_one(kind, name)) return s;
  return nullptr;
}

slim_symbol* symbol_table::lookup_kind(int32_t kind, std::string_view name) const {
  if (kind < 0 || kind >= symbol_kind_count) return nullptr;
  return lookup_one(kind, name);
}

slim_symbol* symbol_table::find_in_tree(uint32_t kind_mask, std::string_view name, slim_scope* start) {
  // An explicit stack in the order the recursion would visit: a file of
  // many machines gives the root many siblings to walk.
  std::vector<slim_scope*> pending{start ? start : root_};
  while (!pending.empty()) {
    slim_scope* s = pending.back();
    pending.pop_back();
    if (!s) continue;
    for (int32_t kind = 0; kind < symbol_kind_count; ++kind)
      if (kind_mask & symbol_kind_bit(kind))
        if (slim_symbol* found = s->find(kind, name)) return found;
    pending.push_back(s->first_child);
    pending.push_back(s->next_sibling);
  }
  return nullptr;
}

std::string symbol_table::make_unique_name(int32_t kind, std::string_view base) {
  std::string name;
  make_unique_name(kind, base, name);
  return name;
}

void symbol_table::make_unique_name(int32_t kind, std::string_view base, std::string& work) {
  bool recorded;
  make_unique_name_from_hint(kind, base.data(), base.size(), work, recorded);
}

slim_symbol* symbol_table::define_unique(int32_t kind, const char* base, size_t base_length, std::string& work,
                                         bool& made) {
  bool recorded = false;
  unique_name_hint* after = make_unique_name_from_hint(kind, base, base_length, work, recorded);
  // A qualified base names its variants in the scope it names, while the
  // name is placed in the current one: there the hint knows nothing.
  if (after && after->map != &(kind == SYM_KEYWORD ? root_ : scopes_.back())->maps[kind]) after = nullptr;
  return place(kind, work.data(), work.size(), nullptr, made, after, recorded);
}

symbol_table::unique_name_hint* symbol_table::make_unique_name_from_hint(int32_t kind, const char* base_text,
                                                                         size_t base_length, std::string& work,
                                                                         bool& recorded) {
  std::string_view base(base_text, base_length);
  recorded = false;
  if (kind < 0 || kind >= symbol_kind_count) {
    work.assign(base);
    return nullptr;
  }
  // The base may lie in `work` itself.
  if (!base.empty() && base.data() >= work.data() && base.data() < work.data() + work.size()) {
    const std::string copy(base);
    return make_unique_name_from_hint(kind, copy.data(), copy.size(), work, recorded);
  }
  slim_scope* s = kind == SYM_KEYWORD ? root_ : scopes_.back();
  if (has_scope_operator(base)) {
    s = walk_qualifier(s, qualifier_of(base), true);
    base = last_component(base);
  }
  auto& map = s->maps[kind];
  // The last of the base and its numbered variants sorts just before
  // base + "_", because '-' sorts before '_'. Names are put together in one
  // buffer and searched as views: a text of many unnamed instances asks this
  // for each of them.
  // A base has one hint at most; the one used last is tried first, as a
  // run of unnamed instances of one class asks for the same base.
  unique_name_hint* hint = nullptr;
  unique_name_hint& recent = unique_hints_[recent_unique_hint_];
  if (recent.map == &map && same_symbol_name(recent.base, base)) {
    hint = &recent;
  } else {
    for (uint32_t bits = hints_of_map(&map); bits; bits &= bits - 1) {
      unique_name_hint& h = unique_hints_[static_cast<size_t>(__builtin_ctz(bits))];
      if (same_symbol_name(h.base, base)) {
        hint = &h;
        break;
      }
    }
  }
  if (!hint) {
    const size_t at_base = map.lower_bound(base);
    work.assign(base);
    if (at_base == map.size() || map[at_base].name() != base) return nullptr;
    work += '_';
    // The base itself lies before this place, so there is one before it.
    const size_t after = map.lower_bound(std::string_view(work));
    hint = &unique_hints_[next_unique_hint_];
    next_unique_hint_ = (next_unique_hint_ + 1) % unique_hints_.size();
    hint->map = &map;
    hint_maps_[static_cast<size_t>(hint - unique_hints_.data())] = &map;
    hint->base.assign(base);
    hint->last = map[after - 1].symbol;
    hint->last_at = after - 1;
    // What a hint of another base knew is not this one's.
    hint->numbered = nullptr;
    hint->made_suffix_length = 0;
  }
  recent_unique_hint_ = static_cast<size_t>(hint - unique_hints_.data());
  uint32_t n = 0;
  const std::string_view last(hint->last->name.c_str(), static_cast<size_t>(hint->last->name.length()));
  // The last variant is a name made here: its number is the one made.
  const bool known = hint->numbered == hint->last;
  if (known) {
    n = hint->number;
  } else if (last.size() > base.size() + 1 && last[base.size()] == '-') {
    for (size_t i = base.size() + 1; i < last.size() && last[i] >= '0' && last[i] <= '9'; ++i) {
      n = n * 10 + static_cast<uint32_t>(last[i] - '0');
      if (n > 100000000u) break;
    }
  }
  // The last variant is the base and more: names are told from it by what
  // follows the base. That rest is compared byte by byte, as the bytes of
  // the name's digits were just written one by one.
  assert(last.size() >= base.size() && same_name_bytes(last.data(), base.data(), base.size()));
  const char* const last_rest = last.data() + base.size();
  const size_t last_rest_length = last.size() - base.size();
  auto after_last = [last_rest, last_rest_length](const char* rest, size_t length) {
    const size_t common = length < last_rest_length ? length : last_rest_length;
    for (size_t i = 0; i < common; ++i)
      if (rest[i] != last_rest[i])
        return static_cast<unsigned char>(rest[i]) > static_cast<unsigned char>(last_rest[i]);
    return length > last_rest_length;
  };
  // The sorted guess misses names the texts wrote themselves and numbers
  // past 9999 (which sort before "-9999"): count on until the name is free,
  // so an unnamed instance never lands on a symbol that exists.
  bool free = false;
  // Whether the name is free because it sorts past the last variant.
  bool past_last = false;
  // When the last variant is the name made last, the next number's digits
  // are its digits counted on by one, with no division by ten per digit.
  const size_t made_length = hint->made_suffix_length;
  bool count_on_made = known && hint->made_number == n && made_length > 1 && made_length <= sizeof hint->made_suffix;
  do {
    ++n;
    // "-" and at least four digits, written back from `end`; the room past
    // it takes the spare bytes of the made suffix's copy, of a fixed size.
    char suffix[16 + sizeof hint->made_suffix];
    char* const end = suffix + 16;
    char* at = end;
    bool written = false;
    if (count_on_made) {
      count_on_made = false;
      at -= made_length;
      std::memcpy(at, hint->made_suffix, sizeof hint->made_suffix);
      char* digit = end - 1;
      while (digit > at && *digit == '9') *digit-- = '0';
      // All nines: the number gains a digit, written the long way.
      if (digit > at) {
        ++*digit;
        written = true;
      } else {
        at = end;
      }
    }
    if (!written) {
      int count = 0;
      for (uint32_t v = n; v != 0 || count < 4; v /= 10, ++count) *--at = static_cast<char>('0' + v % 10);
      *--at = '-';
    }
    const size_t suffix_length = static_cast<size_t>(end - at);
    // Written where it goes: the buffer's room is kept from name to name.
    work.resize(base.size() + suffix_length);
    copy_short_text(work.data(), base.data(), base.size());
    copy_short_text(work.data() + base.size(), at, suffix_length);
    // Past the last variant the name is free: every name sorting between
    // the base and base + "_" is at most that last one. A larger number of
    // as many digits as the last one's sorts after it.
    past_last = (known && suffix_length == last_rest_length) || after_last(at, suffix_length);
    free = past_last || !map.find(std::string_view(work));
    if (free && n <= 100000000u) {
      // Read back from the name, a larger number would stop short.
      hint->made_number = n;
      hint->made_suffix_length = static_cast<uint32_t>(suffix_length);
      copy_short_text(hint->made_suffix, at, suffix_length);
      recorded = true;
    }
  } while (!free);
  return past_last ? hint : nullptr;
}

const char* symbol_table::keep_text_in_new_room(const char* text, size_t length) {
  // Texts are short and many: they are cut from chunks of the arena here,
  // not asked of it one by one.
  constexpr size_t chunk = 16384;
  if (length + 1 > chunk / 4) {
    char* own = static_cast<char*>(arena_.allocate(length + 1, 1));
    std::memcpy(own, text, length);
    own[length] = 0;
    return own;
  }
  text_at_ = static_cast<char*>(arena_.allocate(chunk, 1));
  text_room_ = chunk;
  // The new chunk has room: the in-line path keeps it.
  return keep_text(text, length);
}

bool symbol_table::register_file(std::string_view name) {
  std::string text(name);
  uint32_t hash = compute_string_hash(text.c_str());
  auto it = files_.find(hash);
  if (it != files_.end()) return false;
  auto entry = std::make_unique<slim_file_entry>();
  entry->name = std::move(text);
  entry->hash = string_hash(hash);
  current_file_ = entry.get();
  files_.emplace(hash, std::move(entry));
  return true;
}

bool symbol_table::is_file_registered(std::string_view name) const {
  std::string text(name);
  return files_.count(compute_string_hash(text.c_str())) != 0;
}

void symbol_table::for_each_symbol_of_kind(int32_t kind, const std::function<void(slim_symbol&)>& action) const {
  // By index: an action may define further symbols.
  for (size_t i = 0; i < symbols_.size(); ++i)
    if (symbols_[i]->kind == kind) action(*symbols_[i]);
}

namespace {

std::string scope_path(const slim_scope* s) {
  if (!s || !s->parent) return "::";
  std::string path;
  for (; s && s->parent; s = s->parent) path = path.empty() ? s->name : s->name + "::" + path;
  return path;
}

void dump_value(std::string& out, const parse_value& v) {
  char data[32];
  out += slim_literal_kind_name(v.kind);
  out += "(\"";
  out.append(v.text.c_str(), static_cast<size_t>(v.text.length()));
  out += "\")";
  if (v.kind == SLIM_SYMBOL) {
    out += v.symbol ? "->" + std::string(v.symbol->name.c_str()) : std::string("->null");
  } else if (v.kind != SLIM_PTR) {
    std::snprintf(data, sizeof data, "=0x%08x", static_cast<unsigned>(v.data));
    out += data;
  }
}

void dump_scope(std::string& dump, const slim_scope* s, const char* only_file) {
  std::string out;
  for (int32_t kind = 0; kind < symbol_kind_count; ++kind) {
    for (const slim_symbol_map::entry& e : s->maps[kind]) {
      const std::string_view name = e.name();
      const slim_symbol& sym = *e.symbol;
      if (only_file && (!sym.file || sym.file->name != only_file)) continue;
      out += "  ";
      out += symbol_kind_name(kind);
      out += ' ';
      out += std::string_view(name);
      if (kind == SYM_ENUM_VALUE) out += " = " + std::to_string(sym.value);
      if (sym.signature) out += " : " + std::string(sym.signature->name.c_str());
      if (sym.const_mark) out += " const";
      if (sym.pointer_mark) out += " pointer";
      if (!sym.values.empty()) {
        out += " (";
        for (size_t i = 0; i < sym.values.size(); ++i) {
          if (i) out += ", ";
          dump_value(out, sym.values[i]);
        }
        out += ")";
      }
      if (!sym.members.empty()) {
        out += " {";
        for (size_t i = 0; i < sym.members.size(); ++i) {
          out += i ? ", " : "";
          out += sym.members[i] ? sym.members[i]->name.c_str() : "null";
        }
        out += "}";
      }
      out += "\n";
    }
  }
  if (!only_file || !out.empty()) dump += "scope " + scope_path(s) + "\n" + out;
  for (const slim_scope* c = s->first_child; c; c = c->next_sibling) dump_scope(dump, c, only_file);
}

}  // namespace

std::string dump_symbol_table(const symbol_table& table, const char* only_file) {
  std::string out;
  dump_scope(out, &table.root(), only_file);
  return out;
}
