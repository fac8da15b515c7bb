// The behaviour-script parser: one per file, it reads a text with the token
// readers and turns every declaration into a symbol of the symbol table. It
// builds nothing; after a file is parsed, the builder turns the new machine
// symbols into runtime objects. The text is never read a second time: a file
// registered before (by an earlier load or an earlier list) is skipped.
//
// The grammar never refuses a text. What a malformed text gets wrong goes to
// the reader's diagnostics (codes 1-19), and the text parses as it would
// without anyone listening, except where the parse would otherwise crash,
// hang or leave the table in a state later files would trip over.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/slim/text/parse/slim_arguments.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_lexer.h"
#include "ai/slim/text/parse/symbol_table.h"

class slim_parser {
 public:
  // Registers the file, the keywords, and parses the text (up to `length`
  // bytes or its first NUL; -1 reads to the NUL) when the file is new. The
  // scope stack is left as it was found.
  slim_parser(symbol_table& table, const char* text, int32_t length, const char* file_name,
              slim_diagnostics* diagnostics = nullptr);
  ~slim_parser();
  slim_parser(const slim_parser&) = delete;
  slim_parser& operator=(const slim_parser&) = delete;

  // The parser that is running (one parse at a time, on the loading thread).
  static slim_parser* current();

  bool file_was_new() const { return file_was_new_; }
  symbol_table& table() { return table_; }
  slim_reader& reader() { return reader_; }

  // One statement from the top text; its symbol or null. The results of the
  // statements directly inside a machine become its members.
  slim_symbol* parse_statement();
  // One value starting at `token`, reading further tokens as it needs.
  void read_value(const slim_buffer& token, parse_value& out);
  // One value parsed from a default text in the scope of the class of that
  // internal name (inside the current scope, which the registration makes
  // "slim"). Names the text uses that nothing declares are collected.
  void read_default(const char* internal_name, const char* text, parse_value& out);
  std::vector<std::string> take_missing_default_names();

  // The handlers that class and type symbols carry.
  static slim_symbol* command_instance(slim_parser& p);
  static slim_symbol* sense_instance(slim_parser& p);
  static slim_symbol* state_instance(slim_parser& p);
  static slim_symbol* value_constructor(slim_parser& p);
  static slim_symbol* declaration(slim_parser& p);

 private:
  class buffer_lease;
  friend class buffer_lease;

  class table_values;
  class value_list_lease;
  friend class value_list_lease;
  void register_keywords();
  // read_value for the argument lists, called without the std::function.
  slim_value_read direct_value_read() {
    return {[](void* parser, slim_reader&, const slim_buffer& token, parse_value& out) {
              static_cast<slim_parser*>(parser)->read_value(token, out);
            },
            this};
  }
  // A value's text: in the table's arena while the values read go into the
  // table's symbols (they die with it), else owned by the value.
  void set_value_text(parse_value& out, const char* text, uint32_t length);
  // The same for the word that named `named`: what a lookup of that word
  // found.
  void set_value_text(parse_value& out, const char* text, uint32_t length, const slim_symbol& named);
  // The defaults past the given arguments, their texts shared with the
  // table's arena (where an owned default's text moves the first time).
  void append_defaults(std::vector<parse_value>& arguments, std::vector<parse_value>& defaults);
  // Both take the token's buffer, not a view of it: a view passed whole
  // is loaded as one 8-byte word the caller stored as two, which stalls.
  slim_symbol* find_word(uint32_t kind_mask, const slim_buffer& word);
  slim_symbol* run_handler(slim_symbol& keyword, const slim_buffer& token);
  void skip_group_after_word();
  slim_symbol* parse_instance(int32_t kind);
  slim_symbol* match_signature(slim_symbol& head, const std::vector<parse_value>& arguments);
  slim_symbol* parse_declaration(slim_symbol& type);
  void define_enumerator(std::string& pending, int32_t value);

  static slim_symbol* namespace_keyword(slim_parser& p);
  static slim_symbol* leave_namespace(slim_parser& p);
  static slim_symbol* rule_keyword(slim_parser& p);
  static slim_symbol* pragma_keyword(slim_parser& p);
  static slim_symbol* machine_keyword(slim_parser& p);
  static slim_symbol* end_machine_keyword(slim_parser& p);
  static slim_symbol* class_keyword(slim_parser& p);
  static slim_symbol* enum_keyword(slim_parser& p);
  static slim_symbol* new_keyword(slim_parser& p);
  static slim_symbol* const_keyword(slim_parser& p);

  symbol_table& table_;
  slim_reader reader_;
  // One entry per open brace: the handler its close runs (null: nothing).
  std::vector<slim_parse_handler> closers_;
  // The names of the constructs being parsed, innermost last; the top is
  // the base name of unnamed instances. A popped entry keeps its room for
  // the next name: every statement pushes one.
  class name_stack {
   public:
    // One name, terminated, in room that only grows: a copy in line.
    class name_text {
     public:
      void assign(std::string_view name) {
        borrowed_ = nullptr;
        if (name.size() >= room_) grow(name.size() + 1);
        if (!name.empty()) std::memcpy(text_.get(), name.data(), name.size());
        text_[name.size()] = 0;
        length_ = name.size();
      }
      // Names a terminated text that stays as it is while the entry is on
      // the stack, without a copy.
      void borrow(const char* text, size_t length) {
        borrowed_ = text;
        length_ = length;
      }
      const char* c_str() const { return borrowed_ ? borrowed_ : text_ ? text_.get() : ""; }
      std::string_view view() const { return {c_str(), length_}; }
      operator std::string_view() const { return view(); }

     private:
      void grow(size_t room);
      std::unique_ptr<char[]> text_;
      const char* borrowed_ = nullptr;
      size_t length_ = 0;
      size_t room_ = 0;
    };

    void push_back(std::string_view name) {
      if (size_ == items_.size()) items_.emplace_back();
      items_[size_++].assign(name);
    }
    // The token's text itself, for an entry popped before the token's
    // buffer is read into again: the word of a statement or a named
    // instance, which every statement pushes.
    void push_token(const slim_buffer& token) {
      if (size_ == items_.size()) items_.emplace_back();
      items_[size_++].borrow(token.text, token.length);
    }
    void emplace_back(std::string_view name) { push_back(name); }
    void pop_back() { --size_; }
    name_text& back() { return items_[size_ - 1]; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Removes the entry at `at`, keeping the order of those above it.
    void erase_at(size_t at) {
      if (at + 1 == size_)
        --size_;
      else
        erase_inside(at);
    }

   private:
    void erase_inside(size_t at);
    std::vector<name_text> items_;
    size_t size_ = 0;
  };
  name_stack names_;
  // The name an unnamed instance or rule is defined under, reused.
  std::string unique_name_;
  uint8_t new_flag_ = 0;
  uint8_t const_flag_ = 0;
  std::vector<slim_symbol*> keywords_;

  slim_symbol* end_machine_ = nullptr;
  int machine_depth_ = 0;
  // A list per machine depth for the members of the machine being read
  // (a deque: the lists of outer machines stay where they are).
  std::deque<std::vector<slim_symbol*>> member_lists_;
  bool file_was_new_ = false;
  // While defaults are read: the names they use that nothing declares.
  bool reading_defaults_ = false;
  // While above 0, every value read ends in a symbol of the table.
  int table_values_ = 0;
  std::vector<std::string> missing_defaults_;
  slim_value_reader value_reader_;
  // Token and group buffers, reused across statements and nested reads.
  std::vector<std::unique_ptr<slim_buffer>> buffers_;
  size_t buffers_used_ = 0;
  // Value lists, reused the same way (a deque: leased lists never move).
  std::deque<std::vector<parse_value>> value_lists_;
  size_t value_lists_used_ = 0;
  slim_parser* previous_ = nullptr;
};

// Parses a behaviour file's text into the symbol table of the main package
// load and builds its new machines. Nothing happens (reported) while no
// table exists.
void slim_load_text(const char* text, uint32_t size, const char* name);
// The same for a ".SLIM" resource (type 82) looked up by name in the loaded
// packs.
void load_slim_file(const char* name);

// What a load runs after its parse: builds every machine symbol that has
// nothing built yet and registers it with the machine registry. The builder
// driver installs it at start-up; without it nothing is built.
using slim_machine_builder = void (*)(symbol_table& table);
void set_slim_machine_builder(slim_machine_builder builder);
