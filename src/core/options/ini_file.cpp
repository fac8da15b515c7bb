/*
 * Reads a text file whole into heap memory, splits it into tokens and parses the values straight
 * into the registered development options. ini_load_file makes the checks and owns the buffer;
 * parse_text pulls tokens through ini_next_token and keeps the current section, while read_value
 * and read_include consume what follows a key. An include calls ini_load_file again from inside
 * parse_text, so the included file is finished before the including one goes on. Each level has
 * its own parser state; ini_depth and ini_open_files are shared by all levels.
 */
#include "core/options/ini_file.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "core/debug/debug.h"
#include "core/debug/host_file.h"
#include "core/memory/heap.h"
#include "core/options/development_option.h"
#include "core/strings/text_utils.h"

namespace {

struct ini_legacy_key {
  const char* legacy_key;
  const char* section;
  const char* option_key;
};

// The last row's empty legacy_key ends the scan in parse_text, so a row added before it must have
// a key that is not empty.
const ini_legacy_key ini_legacy_keys[] = {
#include "core/options/ini_legacy_keys.inc"
    {"", "", ""},
};

enum ini_token_kind : uint32_t {
  ini_token_end = 0,
  ini_token_section = 1,
  ini_token_identifier = 2,
  ini_token_equals = 3,
  ini_token_bar = 4,
};

// One per file being read.
struct ini_parser_state {
  char file_name[ini_token_capacity + 1];
  char token[ini_token_capacity + 1];
  uint32_t position;
  const char* text;  // the whole file and a terminating zero
  // True makes the next ini_next_token return last_kind again without moving position. The text is
  // still in token, so one token at most can be given back.
  bool pushed_back;
  uint32_t last_kind;
};

// Nesting of ini_load_file through include lines (main thread only), and the
// resolved names of the files being read at each level. A file that is
// already being read is not read again: with the depth limit alone, a file
// that includes itself twice would be read 2^16 times.
int ini_depth = 0;
mString ini_open_files[ini_include_depth_limit];

bool ini_is_being_read(const mString& path) {
  for (int i = 0; i < ini_depth; ++i) {
    if (strcasecmp(ini_open_files[i].c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
// p[1] is looked at only after a "/", so the terminating zero is not passed. A single "/" stays
// part of a token.
bool at_comment(const char* p) { return *p == ';' || *p == '#' || (p[0] == '/' && p[1] == '/'); }
bool ends_token(const char* p) {
  return *p == '\0' || *p == '\r' || *p == '\n' || *p == '=' || *p == '|' || at_comment(p);
}

// Line ends are plain white space between tokens, so "=" and the value may stand on later lines
// than the key. Inside a token blanks are kept and a line end stops it.
uint32_t ini_next_token(ini_parser_state& state) {
  if (state.pushed_back) {
    state.pushed_back = false;
    return state.last_kind;
  }
  const char* text = state.text;
  uint32_t& at = state.position;
  // Loops because a comment may be followed by more white space and another comment.
  for (;;) {
    while (text[at] != '\0' && is_space(text[at])) ++at;
    if (!at_comment(text + at)) break;
    while (text[at] != '\0' && text[at] != '\r' && text[at] != '\n') ++at;
  }

  int length = 0;
  if (text[at] == '=' || text[at] == '|') {
    state.token[length++] = text[at++];
  } else {
    uint32_t start = at;
    uint32_t end = at;  // after the last character that is not white space
    while (!ends_token(text + at)) {
      // Past the capacity the characters are still consumed but not stored; otherwise the rest of
      // a long token would come back as the next one.
      if (length < ini_token_capacity) state.token[length++] = text[at];
      if (!is_space(text[at])) end = at + 1;
      ++at;
    }
    if (end - start > static_cast<uint32_t>(ini_token_capacity))
      debug_printf("ini %s: a token of %u characters is cut to %d: %.40s...\n", state.file_name, end - start,
                   ini_token_capacity, text + start);
    while (length > 0 && is_space(state.token[length - 1])) --length;
  }
  state.token[length] = '\0';

  uint32_t kind;
  // Only the terminating zero gives an empty token: the loop above has stopped at a character that
  // is neither white space nor the start of a comment.
  if (length == 0)
    kind = ini_token_end;
  else if (state.token[0] == '[') {
    // Lowers the token even where it turns out to be a value, so "NAME = [Upper]" stores
    // "[upper]".
    c_string_to_lower(state.token);
    kind = ini_token_section;
  } else if (strcmp(state.token, "=") == 0)
    kind = ini_token_equals;
  else if (strcmp(state.token, "|") == 0)
    kind = ini_token_bar;
  else
    kind = ini_token_identifier;
  state.last_kind = kind;
  return kind;
}

void push_back(ini_parser_state& state) { state.pushed_back = true; }

// The section of a header token: without its first character (the "[") and
// its last (normally the "]"). A lone "[" names the empty section.
void set_section(const ini_parser_state& state, char (&section)[ini_section_capacity + 1]) {
  const char* header = state.token;
  int length = static_cast<int>(strlen(header));
  if (header[length - 1] != ']')
    debug_printf("ini %s: section header %s has no closing ]\n", state.file_name, header);
  int name_length = length >= 2 ? length - 2 : 0;
  if (name_length > ini_section_capacity) {
    debug_printf("ini %s: section name %s is cut to %d characters\n", state.file_name, header, ini_section_capacity);
    name_length = ini_section_capacity;
  }
  memcpy(section, header + 1, name_length);
  section[name_length] = '\0';
}

// After a key that names an option: "=" and a value set it; any other token
// is left for the next round.
void read_value(ini_parser_state& state, development_option_base* option, const char* key) {
  if (ini_next_token(state) != ini_token_equals) {
    push_back(state);
    return;
  }
  // The token after "=" is the value whatever its kind, so a "[" there does not change the
  // section.
  if (ini_next_token(state) == ini_token_end) {
    debug_printf("ini %s: %s = has no value\n", state.file_name, key);
    return;
  }
  option->parse(state.token);
}

void read_include(ini_parser_state& state) {
  if (ini_next_token(state) != ini_token_equals) {
    push_back(state);
    return;
  }
  if (ini_next_token(state) == ini_token_end) {
    debug_printf("ini %s: include = has no file name\n", state.file_name);
    return;
  }
  char included[ini_token_capacity + 1];
  strcpy(included, state.token);
  ini_load_file(included);
}

void parse_text(ini_parser_state& state) {
  char section[ini_section_capacity + 1] = "";
  char key[ini_token_capacity + 1];
  for (;;) {
    uint32_t kind = ini_next_token(state);
    if (kind == ini_token_end) return;
    if (kind == ini_token_section) {
      set_section(state, section);
      continue;
    }
    if (kind != ini_token_identifier) continue;  // a lone "=" or "|"
    // Tested before the section and the options, so include works under any header and is not
    // looked up as a key.
    if (strcasecmp(state.token, "include") == 0) {
      read_include(state);
      continue;
    }
    // read_value overwrites state.token with "=" and the value, and its report still needs the
    // key.
    strcpy(key, state.token);
    if (section[0] != '\0') {
      development_option_base* option = find_development_option(section, key);
      // For an unknown key only the key itself is consumed. Its "=" is then skipped as a lone
      // token and its value is read as the next key.
      if (option != nullptr) read_value(state, option, key);
      continue;
    }
    for (const ini_legacy_key* row = ini_legacy_keys; row->legacy_key[0] != '\0'; ++row) {
      if (strcasecmp(row->legacy_key, key) != 0) continue;
      development_option_base* option = find_development_option(row->section, row->option_key);
      if (option != nullptr) read_value(state, option, key);
    }
  }
}

// Reads the open file whole and adds a terminating zero; null (reported)
// when it cannot.
char* read_whole_file(host_file& file, const char* name) {
  int32_t size = file.get_size();
  if (size < 0) {
    debug_printf("ini %s: the size of the file cannot be read\n", name);
    return nullptr;
  }
  // One byte more than the file holds, for the terminating zero. The caller frees the buffer with
  // heap_free.
  char* text = static_cast<char*>(heap_alloc(static_cast<size_t>(size) + 1));
  if (text == nullptr) {
    debug_printf("ini %s: no memory for %d bytes\n", name, size);
    return nullptr;
  }
  uint32_t read = size > 0 ? file.read(text, static_cast<uint32_t>(size)) : 0;
  if (read != static_cast<uint32_t>(size)) {
    debug_printf("ini %s: read %u of %d bytes\n", name, read, size);
    heap_free(text);
    return nullptr;
  }
  text[size] = '\0';
  uint32_t text_length = static_cast<uint32_t>(strlen(text));
  if (text_length != static_cast<uint32_t>(size))
    debug_printf("ini %s: a zero byte at offset %u ends the text\n", name, text_length);
  return text;
}

}  // namespace

bool ini_load_file(const char* file_name) {
  if (file_name == nullptr) return true;
  if (strlen(file_name) > static_cast<size_t>(ini_token_capacity)) {
    debug_printf("ini: a file name of more than %d characters is not read: %.40s...\n", ini_token_capacity,
                 file_name);
    return false;
  }
  // Also keeps the index into ini_open_files in range: levels 0 to 15 are read and a call made at
  // depth 16 is refused.
  if (ini_depth >= ini_include_depth_limit) {
    debug_printf("ini %s: not read, includes nest deeper than %d files (does a file include itself?)\n", file_name,
                 ini_include_depth_limit);
    return false;
  }

  mString path = host_resolve_path(file_name);
  // Resolved names are compared, without regard to case, so two spellings of one file are
  // recognised as the same.
  if (ini_is_being_read(path)) {
    debug_printf("ini %s: not read, it is already being read (a file includes itself)\n", file_name);
    return false;
  }

  ini_parser_state state;
  strcpy(state.file_name, file_name);
  state.token[0] = '\0';
  state.position = 0;
  state.text = nullptr;
  state.pushed_back = false;
  state.last_kind = ini_token_end;

  char* text;
  {
    // The file is closed before its text is parsed, so nested includes do not hold their parents'
    // files open.
    host_file file;
    if (!file.open(file_name, host_file_read)) return true;
    text = read_whole_file(file, file_name);
    file.close();
  }
  if (text == nullptr) return false;

  state.text = text;
  // Must be in place before parse_text runs, since an include inside it searches this list.
  ini_open_files[ini_depth] = path;
  ++ini_depth;
  parse_text(state);
  // Lowering the depth first makes it the index of this level's own entry again.
  --ini_depth;
  ini_open_files[ini_depth].clear();
  heap_free(text);
  // True means that the text was read. Broken lines and refused includes are reported but do not
  // change the result.
  return true;
}
