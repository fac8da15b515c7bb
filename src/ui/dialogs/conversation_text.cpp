#include "ui/dialogs/conversation_text.h"

namespace {

// Blocks nested deeper than this are passed over whole: a text cannot run
// the expansion's stack down.
constexpr int32_t max_block_depth = 32;

struct expansion {
  char* out;
  char* out_end;  // the last byte, kept for the zero
  const int32_t* variables;
  int32_t variable_count;
  conversation_speech* speech;
  // The buffer is full: the parse stops at its last character, so nothing
  // past the cut is spoken or marked either.
  bool full = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past the end of the block whose text starts at `in`: through its closing
// "}" (nested blocks counted), or onto the zero byte.
const char* pass_over_block(const char* in) {
  int32_t open = 1;
  for (; *in != '\0'; ++in) {
    if (*in == '{') {
      ++open;
    } else if (*in == '}' && --open == 0) {
      return in + 1;
    }
  }
  return in;
}

// One block (or the whole text at depth 0) from `in`; returns the cursor
// past its "}" or on the zero byte. `writes` and `speak` hold only while
// every enclosing block has its chosen option running.
const char* expand_block(expansion& x, const char* in, int32_t wanted, bool writes, bool speak, int32_t depth) {
  int32_t option = 0;
  for (;;) {
    const char c = *in;
    if (c == '\0' || x.full) return in;
    const bool chosen = option == wanted;
    switch (c) {
      case '{': {
        ++in;
        int32_t n = 0;
        while (*in != ':' && *in != '\0') {
          if (is_digit(*in) && n < 100000000) n = n * 10 + (*in - '0');
          ++in;
        }
        if (*in == '\0') return in;
        ++in;
        if (depth + 1 >= max_block_depth) {
          in = pass_over_block(in);
          continue;
        }
        const int32_t v = x.variables != nullptr && n < x.variable_count ? x.variables[n] : 0;
        in = expand_block(x, in, v, chosen && writes, chosen && speak, depth + 1);
        continue;
      }
      case '|':
        ++option;
        ++in;
        continue;
      case '}':
        return in + 1;
      case '@':
      case '#': {
        ++in;
        int32_t number = 0;
        for (; is_digit(*in); ++in)
          if (number < 100000000) number = number * 10 + (*in - '0');
        if (chosen && speak && x.speech != nullptr) (c == '@' ? x.speech->at_number : x.speech->hash_number) = number;
        continue;
      }
      case '<': {
        const char* start = ++in;
        while (*in != '>' && *in != '\0') ++in;
        if (chosen && speak && x.speech != nullptr) x.speech->AddSpokenLine(start, static_cast<int32_t>(in - start));
        if (*in == '>') ++in;
        continue;
      }
      default:
        ++in;
        if (chosen && writes) {
          if (x.out < x.out_end) *x.out++ = c;
          if (x.out == x.out_end) {
            x.full = true;
            return in;
          }
        }
        continue;
    }
  }
}

}  // namespace

void conversation_speech::AddSpokenLine(const char* text, int32_t length) {
  if (count >= max_lines) return;
  if (length > max_line_length) length = max_line_length;
  lines[count++].assign(text, length < 0 ? 0 : length);
}

void conversation_speech::ClearLines() {
  for (mString& l : lines) l.clear();
  count = 0;
}

int32_t expand_conversation_text(char* out, int32_t capacity, const char* text, const int32_t* variables,
                                 int32_t variable_count, bool speak, conversation_speech* speech) {
  if (out == nullptr || capacity <= 0) {
    // Nothing to write: the spoken lines and marks are still taken.
    char none = 0;
    expansion x{&none, &none, variables, variable_count, speech};
    if (text != nullptr) expand_block(x, text, 0, false, speak, 0);
    return 0;
  }
  expansion x{out, out + capacity - 1, variables, variable_count, speech};
  if (text != nullptr) expand_block(x, text, 0, true, speak, 0);
  *x.out = '\0';
  return static_cast<int32_t>(x.out - out);
}
