#include "ai/slim/text/parse/slim_parser.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <optional>

#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/slim_signature_registry.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"

namespace {

slim_parser* running = nullptr;
slim_machine_builder machine_builder = nullptr;

// The token buffers of parsers gone, for the next: a load parses hundreds
// of files, and each would otherwise take its own from the heap again.
std::vector<std::unique_ptr<slim_buffer>>& spare_buffers() {
  static thread_local std::vector<std::unique_ptr<slim_buffer>> spare;
  return spare;
}

constexpr uint32_t bit(int32_t kind) { return symbol_kind_bit(kind); }

bool is_class(const slim_buffer& token, slim_token_class c) { return token_class(token.view()) == c; }

// "true" or "false": the constants that read as BOOL values.
bool is_boolean_name(const mString& name) {
  const std::string_view n(name.c_str(), static_cast<size_t>(name.length()));
  return n == "true" || n == "false";
}

}  // namespace

// A buffer of the parser's pool for the length of one read; nested reads
// take the next one, so a statement costs no allocation once the pool has
// grown to the deepest nesting seen.
class slim_parser::buffer_lease {
 public:
  explicit buffer_lease(slim_parser& p) : parser_(p) {
    if (p.buffers_used_ == p.buffers_.size()) add_buffer(p);
    buffer_ = p.buffers_[p.buffers_used_++].get();
    buffer_->length = 0;
    buffer_->text[0] = 0;
  }
  ~buffer_lease() { --parser_.buffers_used_; }
  buffer_lease(const buffer_lease&) = delete;
  buffer_lease& operator=(const buffer_lease&) = delete;
  slim_buffer& operator*() { return *buffer_; }
  slim_buffer* operator->() { return buffer_; }

 private:
  // Out of line, so that a lease (several per statement) stays in line.
  [[gnu::noinline]] static void add_buffer(slim_parser& p) { p.buffers_.push_back(std::make_unique<slim_buffer>()); }

  slim_parser& parser_;
  slim_buffer* buffer_;
};

// Marks the reads of one construct whose values all go into its symbol.
class slim_parser::table_values {
 public:
  explicit table_values(slim_parser& p) : parser_(p) { ++p.table_values_; }
  ~table_values() { --parser_.table_values_; }
  table_values(const table_values&) = delete;
  table_values& operator=(const table_values&) = delete;

 private:
  slim_parser& parser_;
};

// A list of values of the parser's pool for the length of one construct:
// the values are gathered there and the symbol gets a copy of just their
// count, so a symbol's list holds no spare room and the pool's lists keep
// theirs for the next construct. Nested constructs take the next list.
class slim_parser::value_list_lease {
 public:
  explicit value_list_lease(slim_parser& p) : parser_(p) {
    if (p.value_lists_used_ == p.value_lists_.size()) add_list(p);
    list_ = &p.value_lists_[p.value_lists_used_++];
    list_->clear();
  }
  ~value_list_lease() {
    list_->clear();
    --parser_.value_lists_used_;
  }
  value_list_lease(const value_list_lease&) = delete;
  value_list_lease& operator=(const value_list_lease&) = delete;
  std::vector<parse_value>& operator*() { return *list_; }
  // The values moved into a list of exactly their count.
  std::vector<parse_value> take() {
    std::vector<parse_value> exact(std::make_move_iterator(list_->begin()), std::make_move_iterator(list_->end()));
    list_->clear();
    return exact;
  }

 private:
  // Out of line, so that a lease stays in line.
  [[gnu::noinline]] static void add_list(slim_parser& p) { p.value_lists_.emplace_back(); }

  slim_parser& parser_;
  std::vector<parse_value>* list_;
};

// In line: every value read sets its text.
[[gnu::always_inline]] inline void slim_parser::set_value_text(parse_value& out, const char* text, uint32_t length) {
  if (table_values_ > 0 && length > 0)
    out.text.assign_unowned(table_.keep_text(text, length), static_cast<int>(length));
  else
    out.text.assign(text, static_cast<int>(length));
}

[[gnu::always_inline]] inline void slim_parser::set_value_text(parse_value& out, const char* text, uint32_t length,
                                        const slim_symbol& named) {
  // An unqualified word is the name of the symbol it found, whose text
  // already lies in the table. The symbol's name is the word's last
  // component, so a name as long as the word is the word.
  assert(static_cast<uint32_t>(named.name.length()) != length || same_name_bytes(named.name.c_str(), text, length));
  if (table_values_ > 0 && named.name.is_mashed() && static_cast<uint32_t>(named.name.length()) == length)
    out.text.assign_unowned(named.name.c_str(), static_cast<int>(length));
  else
    set_value_text(out, text, length);
}

void slim_parser::append_defaults(std::vector<parse_value>& arguments, std::vector<parse_value>& defaults) {
  // The sizes once: worked out of a list's ends, each size costs a multiply.
  const size_t given = arguments.size();
  const size_t wanted = defaults.size();
  if (wanted <= given) return;
  // Room for all at once (a list of one form has it already).
  arguments.reserve(wanted);
  for (size_t i = given; i < wanted; ++i) {
    parse_value& d = defaults[i];
    const int n = d.text.length();
    // The default lives in this table as its class keyword does: its text,
    // when the default owns it, moves into the table's arena the first time
    // an instance takes it, and every instance shares it from then on.
    if (n != 0 && !d.text.is_mashed())
      d.text.assign_unowned(table_.keep_text(d.text.c_str(), static_cast<size_t>(n)), n);
    arguments.emplace_back(parse_value::share_text{}, d);
  }
}

slim_parser::slim_parser(symbol_table& table, const char* text, int32_t length, const char* file_name,
                         slim_diagnostics* diagnostics)
    : table_(table), reader_(diagnostics, file_name ? file_name : "") {
  // A parser started inside another finds none: the outer one holds them.
  buffers_.swap(spare_buffers());
  previous_ = running;
  running = this;
  value_reader_ = [this](slim_reader&, const slim_buffer& token, parse_value& out) { read_value(token, out); };
  const std::string name = file_name ? file_name : "";
  file_was_new_ = table_.register_file(name);
  names_.push_back(name);
  register_keywords();
  const std::vector<slim_scope*> scopes = table_.scope_stack();
  reader_.push_text(text, length);
  if (file_was_new_) {
    while (!reader_.at_end()) {
      parse_statement();
      // Every read pops what it pushes; should one not, the file goes on
      // from its own text.
      while (reader_.depth() > 1) reader_.pop_text();
    }
  }
  if (table_.scope_stack() != scopes) {
    // An unclosed namespace or machine would otherwise put every later
    // file's declarations inside it.
    reader_.report(SLIM004_SCOPE_LEFT_OPEN, "the text ends %s; the next file starts in the scope this one began in",
                   table_.scope_depth() > scopes.size() ? "inside a namespace or machine it left open"
                                                        : "outside the scope it began in");
    table_.restore_scope_stack(scopes);
  }
  reader_.pop_text();
  names_.clear();
}

slim_parser::~slim_parser() {
  if (running == this) running = previous_;
  std::vector<std::unique_ptr<slim_buffer>>& spare = spare_buffers();
  if (spare.empty())
    spare.swap(buffers_);
  else
    for (std::unique_ptr<slim_buffer>& b : buffers_) spare.push_back(std::move(b));
}

slim_parser* slim_parser::current() { return running; }

void slim_parser::name_stack::name_text::grow(size_t room) {
  // Room for a name a little longer too: names of one place differ by a
  // few characters.
  room_ = room + 32;
  text_ = std::make_unique<char[]>(room_);
}

void slim_parser::name_stack::erase_inside(size_t at) {
  if (at >= size_) return;
  std::rotate(items_.begin() + static_cast<std::ptrdiff_t>(at), items_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
              items_.begin() + static_cast<std::ptrdiff_t>(size_));
  --size_;
}

void slim_parser::register_keywords() {
  const struct {
    const char* word;
    slim_parse_handler handler;
  } keywords[] = {
      {"namespace", namespace_keyword}, {"slim_rule", rule_keyword},
      {"pragma", pragma_keyword},       {"SLIM_MACHINE", machine_keyword},
      {"END_SLIM_MACHINE", end_machine_keyword}, {"class", class_keyword},
      {"struct", class_keyword},        {"enum", enum_keyword},
      {"new", new_keyword},             {"const", const_keyword},
  };
  for (const auto& k : keywords) {
    slim_symbol s;
    s.handler = k.handler;
    slim_symbol* placed = table_.define(SYM_KEYWORD, k.word, std::move(s));
    if (k.handler == end_machine_keyword) end_machine_ = placed;
  }
}

slim_symbol* slim_parser::find_word(uint32_t kind_mask, const slim_buffer& token) {
  const std::string_view word = token.view();
  slim_symbol* s = table_.lookup(kind_mask, word);
  if (!s && !table_.signatures_registered) {
    // The defaults are instances too: the marks set for the text's own
    // next instance wait until they are read.
    const uint8_t new_flag = new_flag_, const_flag = const_flag_;
    register_class_signatures(*this);
    new_flag_ = new_flag;
    const_flag_ = const_flag;
    s = table_.lookup(kind_mask, word);
  }
  return s;
}

slim_symbol* slim_parser::run_handler(slim_symbol& keyword, const slim_buffer& token) {
  keywords_.push_back(&keyword);
  const size_t at = names_.size();
  // The token's buffer is the caller's and is not read into while the
  // handler runs (every read of the handler leases a buffer of its own).
  names_.push_token(token);
  slim_symbol* result = keyword.handler ? keyword.handler(*this) : nullptr;
  keywords_.pop_back();
  // By place, not the top: a namespace keeps its own name pushed above.
  if (at < names_.size()) names_.erase_at(at);
  return result;
}

void slim_parser::skip_group_after_word() {
  buffer_lease token(*this);
  reader_.peek_token(*token);
  if (!is_class(*token, slim_token_open_paren)) return;
  reader_.read_token(*token);
  reader_.read_bracketed_text(*token);
}

slim_symbol* slim_parser::parse_statement() {
  buffer_lease token(*this);
  reader_.read_token(*token);
  // "new" only marks the instance that follows it, and makes nothing of
  // its own: the statement after it is read here at once, as the next one
  // would be (an unnamed instance of every command starts so).
  slim_symbol* word = nullptr;
  while (token_class(token->view()) == slim_token_identifier) {
    word = find_word(bit(SYM_KEYWORD) | bit(SYM_TYPE), *token);
    if (!word || word->handler != new_keyword) break;
    new_keyword(*this);
    reader_.read_token(*token);
    word = nullptr;
  }
  switch (token_class(token->view())) {
    case slim_token_identifier: {
      if (!word) {
        // Nothing can run for it: skip it with the group it opens.
        reader_.report_at(reader_.top().position - token->length, SLIM001_UNKNOWN_STATEMENT_WORD,
                       "'%s' is no keyword, class or type name; it is skipped with the parentheses after it",
                       token->text);
        skip_group_after_word();
        return nullptr;
      }
      return run_handler(*word, *token);
    }
    case slim_token_open_brace:
      closers_.push_back(nullptr);
      return nullptr;
    case slim_token_close_brace: {
      if (closers_.empty()) {
        reader_.report_at(reader_.top().position - 1, SLIM002_UNMATCHED_CLOSE_BRACE, "this '}' closes nothing; it is ignored");
        return nullptr;
      }
      slim_parse_handler closer = closers_.back();
      closers_.pop_back();
      return closer ? closer(*this) : nullptr;
    }
    case slim_token_ampersand: {
      reader_.read_token(*token);
      slim_symbol* s = table_.lookup(bit(SYM_COMMAND) | bit(SYM_SENSE) | bit(SYM_STATE), token->view());
      if (!s)
        reader_.report(SLIM007_REFERENCE_TO_NOTHING,
                       "'&%s' names no command, sense or state declared before it; nothing is added", token->text);
      return s;
    }
    default:
      return nullptr;
  }
}

void slim_parser::read_value(const slim_buffer& token, parse_value& out) {
  switch (token_class(token.view())) {
    case slim_token_identifier: {
      constexpr uint32_t mask =
          bit(SYM_KEYWORD) | bit(SYM_ENUM_VALUE) | bit(SYM_FUNCTION) | bit(SYM_TYPE) | bit(SYM_VARIABLE);
      slim_symbol* s = find_word(mask, token);
      if (!s) {
        if (reading_defaults_) {
          std::string word(token.view());
          if (std::find(missing_defaults_.begin(), missing_defaults_.end(), word) == missing_defaults_.end())
            missing_defaults_.push_back(std::move(word));
        } else {
          reader_.report(SLIM014_UNKNOWN_VALUE_WORD, "'%s' names nothing declared; the value is empty", token.text);
        }
        return;
      }
      set_value_text(out, token.text, token.length, *s);
      switch (s->kind) {
        case SYM_KEYWORD:
        case SYM_TYPE: {
          slim_nesting_guard guard(reader_);
          if (!guard.ok()) {
            skip_group_after_word();
            return;
          }
          out.set_symbol(run_handler(*s, token));
          return;
        }
        case SYM_ENUM_VALUE:
          if (is_boolean_name(s->name)) {
            out.data = s->name.length() == 4 ? 1u : 0u;
            out.kind = SLIM_BOOL;
            return;
          }
          out.data = static_cast<uint32_t>(s->value);
          out.kind = SLIM_ENUM;
          read_constant_or_chain(reader_, out, table_);
          return;
        case SYM_FUNCTION:
          out.set_address(s->address);
          return;
        default:  // a variable
          out.set_symbol(s);
          return;
      }
    }
    case slim_token_number:
      set_value_text(out, token.text, token.length);
      parse_number_literal(token.view(), out.data, out.kind);
      return;
    case slim_token_open_paren:
      read_cast(reader_, out, value_reader_);
      return;
    case slim_token_ampersand: {
      buffer_lease name(*this);
      reader_.read_token(*name);
      slim_symbol* s = table_.lookup(bit(SYM_STATE) | bit(SYM_FUNCTION), name->view());
      if (!s) {
        reader_.report(SLIM007_REFERENCE_TO_NOTHING,
                       "'&%s' names no state or function declared before it; the value is empty", name->text);
        return;
      }
      set_value_text(out, name->text, name->length, *s);
      if (s->kind == SYM_FUNCTION)
        out.set_address(s->address);
      else
        out.set_symbol(s);
      return;
    }
    case slim_token_quote: {
      // Kept straight from the text when it is one piece (nearly always):
      // a copy in a buffer first would be read once and dropped.
      std::string_view plain;
      if (reader_.read_plain_string_literal(plain)) {
        set_value_text(out, plain.data(), static_cast<uint32_t>(plain.size()));
      } else {
        buffer_lease literal(*this);
        reader_.read_string_literal(*literal);
        set_value_text(out, literal->text, literal->length);
      }
      out.data = 0;
      out.kind = SLIM_STRING;
      return;
    }
    default:
      return;
  }
}

void slim_parser::read_default(const char* internal_name, const char* text, parse_value& out) {
  const bool was_reading = reading_defaults_;
  reading_defaults_ = true;
  names_.emplace_back(internal_name);
  table_.enter_scope(internal_name);
  reader_.push_text(text, -1);
  {
    buffer_lease token(*this);
    reader_.read_token(*token);
    read_value(*token, out);
  }
  // A constructor that made nothing is no default either.
  if (out.kind == SLIM_SYMBOL && !out.symbol) out = parse_value();
  reader_.pop_text();
  table_.leave_scope();
  names_.pop_back();
  reading_defaults_ = was_reading;
}

std::vector<std::string> slim_parser::take_missing_default_names() { return std::move(missing_defaults_); }

// ---- class instances -----------------------------------------------------

slim_symbol* slim_parser::command_instance(slim_parser& p) {
  p.const_flag_ = 0;
  return p.parse_instance(SYM_COMMAND);
}

slim_symbol* slim_parser::sense_instance(slim_parser& p) { return p.parse_instance(SYM_SENSE); }

slim_symbol* slim_parser::state_instance(slim_parser& p) {
  p.const_flag_ = 0;
  return p.parse_instance(SYM_STATE);
}

slim_symbol* slim_parser::value_constructor(slim_parser& p) {
  p.const_flag_ = 0;
  buffer_lease next(p);
  p.reader_.peek_token(*next);
  if (is_class(*next, slim_token_open_paren)) return p.parse_instance(SYM_VALUE_OBJECT);
  // Not followed by '(': a declaration of the type of the same name.
  slim_symbol* type = p.table_.lookup_kind(SYM_TYPE, p.names_.back());
  if (!type) {
    p.reader_.report(SLIM011_NO_TYPE_FOR_DECLARATION,
                     "no type '%s' is visible here for a declaration; the statement is skipped",
                     p.names_.back().c_str());
    p.reader_.read_statement_text(*next);
    return nullptr;
  }
  return p.parse_declaration(*type);
}

slim_symbol* slim_parser::match_signature(slim_symbol& head, const std::vector<parse_value>& arguments) {
  if (!head.signature) return &head;
  int guard = 0;
  for (slim_symbol* s = &head; s && guard < 1024; s = s->signature, ++guard) {
    if (s->values.size() < arguments.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < arguments.size() && fits; ++i) {
      const int32_t kind = arguments[i].kind;
      const uint32_t mask = i < s->accepted_kinds.size() ? s->accepted_kinds[i] : 0;
      fits = kind >= 0 && kind < slim_literal_kind_count && (mask & (1u << kind)) != 0;
    }
    if (fits) return s;
  }
  return nullptr;
}

slim_symbol* slim_parser::parse_instance(int32_t kind) {
  slim_symbol& keyword = *keywords_.back();
  bool named = false;
  buffer_lease name(*this);
  if (!new_flag_ && (kind == SYM_COMMAND || kind == SYM_SENSE || kind == SYM_STATE)) {
    reader_.read_token(*name);
    names_.push_token(*name);
    named = true;
  }
  new_flag_ = 0;
  if (!reader_.read_open_paren()) {
    buffer_lease text(*this);
    reader_.read_token(*text);
    reader_.report_at(reader_.top().position - text->length, SLIM012_OPEN_PAREN_EXPECTED,
                      "'(' expected before the arguments of '%s', not '%s'", keyword.name.c_str(), text->text);
  }
  // Read where it lies: a copy would only be read once and dropped.
  const std::string_view argument_text = reader_.read_bracketed_view();
  table_values into_table(*this);
  // A class of one form knows how many values its instances hold (its
  // parameters) before their arguments are read: they are read straight
  // into a list of that room, the symbol's own. The forms of an overloaded
  // class differ in count, so theirs are gathered in the pool's list first.
  const bool one_form = !keyword.signature;
  std::optional<value_list_lease> list;
  std::vector<parse_value> own;
  if (one_form)
    own.reserve(keyword.values.size());
  else
    list.emplace(*this);
  std::vector<parse_value>& arguments = one_form ? own : **list;
  parse_argument_view(reader_, argument_text, arguments, direct_value_read());

  slim_symbol* signature = match_signature(keyword, arguments);
  slim_symbol* placed = nullptr;
  if (!signature) {
    if (!reading_defaults_)  // the names a default misses are listed once
      reader_.report(SLIM010_NO_OVERLOAD_FITS, "no form of '%s' takes these %u arguments; the instance is skipped",
                   keyword.name.c_str(), static_cast<unsigned>(arguments.size()));
  } else {
    if (arguments.size() > signature->values.size() && !reading_defaults_)
      reader_.report(SLIM013_TOO_MANY_ARGUMENTS, "'%s' takes %u arguments, %u are given",
                     signature->name.c_str(), static_cast<unsigned>(signature->values.size()),
                     static_cast<unsigned>(arguments.size()));
    append_defaults(arguments, signature->values);
    bool made;
    if (named)
      placed = table_.define_in_place(kind, name->view(), made);
    else
      placed = table_.define_unique_in_place(kind, last_component(names_.back()), unique_name_, made);
    if (made) {
      if (!one_form)
        placed->values = list->take();
      else if (own.size() == own.capacity())
        placed->values = std::move(own);
      else  // more arguments than parameters: no spare room kept either
        placed->values.assign(std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
      placed->signature = signature;
      placed->const_mark = const_flag_;
      placed->pointer_mark = 0;
    }
  }
  const_flag_ = 0;
  if (named) names_.pop_back();
  return placed;
}

// ---- declarations ----------------------------------------------------------

slim_symbol* slim_parser::declaration(slim_parser& p) { return p.parse_declaration(*p.keywords_.back()); }

slim_symbol* slim_parser::parse_declaration(slim_symbol& type) {
  const_flag_ = 0;
  buffer_lease name(*this);
  reader_.read_token(*name);
  uint8_t pointer = 0;
  if (is_class(*name, slim_token_star)) {
    pointer = 1;
    reader_.read_token(*name);
  }
  names_.emplace_back(name->view());
  buffer_lease text(*this);
  reader_.read_token(*text);
  const bool array = is_class(*text, slim_token_open_bracket);
  if (array) {
    // The size is read past but not kept: the values make the array.
    reader_.read_square_bracketed_text(*text);
    reader_.read_token(*text);
  }
  reader_.read_statement_text(*text);
  reader_.push_text(text->text, static_cast<int32_t>(text->length));
  const size_t depth = reader_.depth();
  value_list_lease list(*this);
  std::vector<parse_value>& values = *list;
  {
    table_values into_table(*this);
    buffer_lease token(*this);
    if (array) reader_.read_token(*token);
    for (;;) {
      if (reader_.at_end()) {
        if (array)
          reader_.report(SLIM006_LIST_NOT_CLOSED, "the values of array '%s' end without '}'", names_.back().c_str());
        break;
      }
      reader_.read_token(*token);
      if (array && is_class(*token, slim_token_close_brace)) break;
      parse_value v;
      read_value(*token, v);
      while (reader_.depth() > depth) reader_.pop_text();
      if (v.kind == SLIM_SYMBOL && v.symbol == nullptr) continue;
      values.push_back(std::move(v));
    }
  }
  reader_.pop_text();
  slim_symbol s;
  s.values = list.take();
  s.signature = &type;
  s.const_mark = const_flag_;
  s.pointer_mark = pointer;
  slim_symbol* placed = table_.define(SYM_VARIABLE, names_.back(), std::move(s));
  const_flag_ = 0;
  names_.pop_back();
  return placed;
}

// ---- keywords ----------------------------------------------------------------

slim_symbol* slim_parser::namespace_keyword(slim_parser& p) {
  p.const_flag_ = 0;
  buffer_lease name(p);
  p.reader_.read_token(*name);
  buffer_lease brace(p);
  p.reader_.read_token(*brace);
  p.table_.enter_scope(name->view());
  p.names_.emplace_back(name->view());
  p.closers_.push_back(leave_namespace);
  return nullptr;
}

slim_symbol* slim_parser::leave_namespace(slim_parser& p) {
  p.table_.leave_scope();
  if (p.names_.size() > 1) p.names_.pop_back();
  return nullptr;
}

slim_symbol* slim_parser::rule_keyword(slim_parser& p) {
  p.const_flag_ = 0;
  if (!p.reader_.read_open_paren()) {
    buffer_lease text(p);
    p.reader_.read_token(*text);
    p.reader_.report(SLIM012_OPEN_PAREN_EXPECTED, "'(' expected after 'slim_rule', not '%s'", text->text);
  }
  const std::string_view argument_text = p.reader_.read_bracketed_view();
  table_values into_table(p);
  value_list_lease list(p);
  std::vector<parse_value>& arguments = *list;
  parse_argument_view(p.reader_, argument_text, arguments, p.direct_value_read());
  if (arguments.empty() || arguments[0].kind != SLIM_STRING) {
    p.reader_.report(SLIM009_RULE_WITHOUT_CONDITION, "a slim_rule starts with its condition string; this one is skipped");
    return nullptr;
  }
  // The condition names the rule; a "::" in it selects no scope.
  const std::string_view condition(arguments[0].text.c_str(), static_cast<size_t>(arguments[0].text.length()));
  bool made;
  slim_symbol* placed = p.table_.define_unique_in_place(SYM_RULE, last_component(condition), p.unique_name_, made);
  if (made) placed->values = list.take();
  return placed;
}

slim_symbol* slim_parser::pragma_keyword(slim_parser& p) {
  p.reader_.skip_line();
  return nullptr;
}

slim_symbol* slim_parser::machine_keyword(slim_parser& p) {
  p.const_flag_ = 0;
  buffer_lease name(p);
  buffer_lease token(p);
  p.reader_.read_token(*token);  // (
  p.reader_.read_token(*name);
  p.names_.back().assign(std::string("SLIM_MACHINE(").append(name->view()).append(")"));
  p.reader_.read_token(*token);  // )
  // Machines inside machines recurse; past the cap the header is read and
  // its statements join the machine around it.
  slim_nesting_guard guard(p.reader_);
  if (!guard.ok()) return nullptr;
  p.table_.enter_scope(name->view());
  // The members are gathered in the parser's list for this depth, whose
  // room is kept from machine to machine, and the machine gets a copy of
  // just their count.
  if (p.member_lists_.size() <= static_cast<size_t>(p.machine_depth_)) p.member_lists_.emplace_back();
  std::vector<slim_symbol*>& gathered = p.member_lists_[static_cast<size_t>(p.machine_depth_)];
  gathered.clear();
  ++p.machine_depth_;
  bool ended = false;
  while (!p.reader_.at_end()) {
    slim_symbol* result = p.parse_statement();
    if (result && result == p.end_machine_) {
      ended = true;
      break;
    }
    if (result) gathered.push_back(result);
  }
  --p.machine_depth_;
  std::vector<slim_symbol*> members(gathered.begin(), gathered.end());
  gathered.clear();
  if (!ended)
    p.reader_.report(SLIM005_MACHINE_NOT_ENDED, "machine '%s' has no END_SLIM_MACHINE; it ends with the text",
                     name->text);
  slim_symbol s;
  s.members = std::move(members);
  return p.table_.define(SYM_MACHINE, name->view(), std::move(s));
}

slim_symbol* slim_parser::end_machine_keyword(slim_parser& p) {
  p.const_flag_ = 0;
  buffer_lease token(p);
  p.reader_.read_token(*token);
  p.reader_.read_token(*token);
  if (p.machine_depth_ == 0) {
    p.reader_.report(SLIM003_END_OUTSIDE_MACHINE, "END_SLIM_MACHINE outside a machine is ignored");
    return nullptr;
  }
  p.table_.leave_scope();
  return p.end_machine_;
}

slim_symbol* slim_parser::class_keyword(slim_parser& p) {
  p.const_flag_ = 0;
  return nullptr;
}

void slim_parser::define_enumerator(std::string& pending, int32_t value) {
  if (pending.empty()) return;
  slim_symbol s;
  s.value = value;
  table_.define(SYM_ENUM_VALUE, pending, std::move(s));
  pending.clear();
}

slim_symbol* slim_parser::enum_keyword(slim_parser& p) {
  p.const_flag_ = 0;
  buffer_lease token(p);
  p.reader_.read_token(*token);
  if (is_class(*token, slim_token_identifier)) p.reader_.read_token(*token);  // the name goes, then '{'
  int32_t running_value = -1;
  std::string pending;
  for (;;) {
    if (p.reader_.at_end()) {
      p.define_enumerator(pending, running_value);
      p.reader_.report(SLIM006_LIST_NOT_CLOSED, "the enumeration ends with the text, without '}'");
      return nullptr;
    }
    p.reader_.read_token(*token);
    switch (token_class(token->view())) {
      case slim_token_identifier:
        p.define_enumerator(pending, running_value);
        pending.assign(token->text, token->length);
        // The next value after the largest wraps to the smallest, as the
        // processor's add does (a plain increment there is undefined).
        running_value = static_cast<int32_t>(static_cast<uint32_t>(running_value) + 1u);
        break;
      case slim_token_number: {
        uint32_t data = 0;
        int32_t kind = SLIM_NO_VALUE;
        parse_number_literal(token->view(), data, kind);
        running_value = kind == SLIM_INT || kind == SLIM_INT8 || kind == SLIM_ENUM ? static_cast<int32_t>(data) : 0;
        p.define_enumerator(pending, running_value);
        break;
      }
      case slim_token_open_paren:
        p.reader_.read_bracketed_text(*token);
        running_value = evaluate_constant_expression(p.reader_, token->view(), &p.table_);
        p.define_enumerator(pending, running_value);
        break;
      case slim_token_close_brace:
        p.define_enumerator(pending, running_value);
        return nullptr;
      default:
        break;
    }
  }
}

slim_symbol* slim_parser::new_keyword(slim_parser& p) {
  p.new_flag_ = 1;
  return nullptr;
}

slim_symbol* slim_parser::const_keyword(slim_parser& p) {
  buffer_lease next(p);
  p.reader_.peek_token(*next);
  if (p.table_.lookup_kind(SYM_KEYWORD, next->view()))
    p.const_flag_ = 1;
  else
    p.reader_.skip_line();
  return nullptr;
}

// ---- loading -------------------------------------------------------------------

void set_slim_machine_builder(slim_machine_builder builder) { machine_builder = builder; }

void slim_load_text(const char* text, uint32_t size, const char* name) {
  symbol_table* table = symbol_table::current();
  if (!table) {
    debug_printf("slim: behaviour file %s is read only while the main package loads; it is not parsed\n",
                 name ? name : "");
    return;
  }
  const int32_t length = size > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(size);
  {
    slim_parser parser(*table, text, length, name);
    if (!parser.file_was_new()) return;
  }
  // The builder driver, installed at start-up, builds the file's new machines.
  if (machine_builder) machine_builder(*table);
}

void load_slim_file(const char* name) {
  if (!name) return;
  uint32_t size = 0;
  void* text = resource_find(resource_key(compute_string_hash(name), 82), &size, nullptr);
  if (!text) {
    debug_printf("slim: behaviour file %s is not in the loaded packs\n", name);
    return;
  }
  slim_load_text(static_cast<const char*>(text), size, name);
}
