// The conversation text expansion on a 1 KB text with choice blocks nested
// three deep, spoken lines and "@"/"#" marks, 100,000 expansions per
// iteration, against the floor in the same run: one plain
// character-by-character pass over the same text that recognises the same
// marks, copies the chosen options' characters and the spoken lines'
// characters into fixed buffers and reads the marks' numbers. (A copy of the
// expanded length alone cannot be the floor: the expansion must read every
// character of the text.) A second reference is the plain way to write it:
// a recursive expander that appends the chosen characters to a std::string
// and the spoken lines to a vector of strings. Reported in ms for the
// 100,000 expansions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "ui/dialogs/conversation_text.h"

namespace {

constexpr int runs = 100000;
const int32_t variables[3] = {0, 1, 0};

// Sentences with a three-level block, a spoken line and the two marks, to
// just over 1,024 characters.
const std::string& text() {
  static const std::string t = [] {
    std::string s;
    int i = 0;
    while (s.size() < 1024) {
      s += "Well, stranger, the night is long {0:and the roads are {1:quiet|busy with {2:carts|guards} and "
           "thieves|empty} tonight|but short} so ";
      if (i % 3 == 0) s += "<vo_line_" + std::to_string(i) + ">";
      if (i % 4 == 1) s += "@12 #3 ";
      s += "listen well. ";
      ++i;
    }
    return s;
  }();
  return t;
}

void BM_expand(benchmark::State& state) {
  const char* t = text().c_str();
  char out[conversation_text_capacity];
  conversation_speech speech;
  int64_t written = 0;
  for (auto _ : state) {
    for (int r = 0; r < runs; ++r) {
      speech.ClearLines();
      written += expand_conversation_text(out, conversation_text_capacity, t, variables, 3, true, &speech);
    }
    benchmark::DoNotOptimize(out);
  }
  state.counters["chars"] = static_cast<double>(written) / static_cast<double>(state.iterations()) / runs;
}

// The floor: an explicit stack of (wanted option, current option, showing)
// per block, one pass, no calls per character.
void BM_floor(benchmark::State& state) {
  const char* t = text().c_str();
  char out[conversation_text_capacity];
  char spoken[8][256];
  int64_t written = 0;
  for (auto _ : state) {
    for (int r = 0; r < runs; ++r) {
      struct level {
        int32_t wanted, option;
        bool showing;
      } stack[32];
      int depth = 0;
      stack[0] = {0, 0, true};
      char* o = out;
      char* const end = out + conversation_text_capacity - 1;
      int lines = 0;
      int32_t at = 0, hash = 0;
      const char* p = t;
      for (char c; (c = *p) != '\0';) {
        level& l = stack[depth];
        const bool chosen = l.showing && l.option == l.wanted;
        if (c == '{') {
          int32_t n = 0;
          for (++p; *p != ':' && *p != '\0'; ++p)
            if (*p >= '0' && *p <= '9') n = n * 10 + (*p - '0');
          if (*p == '\0') break;
          ++p;
          stack[++depth] = {n < 3 ? variables[n] : 0, 0, chosen};
        } else if (c == '|') {
          ++l.option;
          ++p;
        } else if (c == '}') {
          ++p;
          if (depth == 0) break;
          --depth;
        } else if (c == '@' || c == '#') {
          int32_t n = 0;
          for (++p; *p >= '0' && *p <= '9'; ++p) n = n * 10 + (*p - '0');
          if (chosen) (c == '@' ? at : hash) = n;
        } else if (c == '<') {
          const char* s = ++p;
          while (*p != '>' && *p != '\0') ++p;
          if (chosen && lines < 8) {
            const size_t len = static_cast<size_t>(p - s) < 255 ? static_cast<size_t>(p - s) : 255;
            std::memcpy(spoken[lines], s, len);
            spoken[lines++][len] = '\0';
          }
          if (*p == '>') ++p;
        } else {
          if (chosen && o < end) *o++ = c;
          ++p;
        }
      }
      *o = '\0';
      written += o - out;
      benchmark::DoNotOptimize(at);
      benchmark::DoNotOptimize(hash);
      benchmark::DoNotOptimize(lines);
    }
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(spoken);
  }
  state.counters["chars"] = static_cast<double>(written) / static_cast<double>(state.iterations()) / runs;
}

// The plain reference: one call per block, the chosen characters appended
// to the string, cut at the same 1,023.
struct plain_expander {
  std::string out;
  std::vector<std::string> spoken;
  int32_t at = 0, hash = 0;

  const char* block(const char* p, int32_t wanted, bool showing) {
    int32_t option = 0;
    while (*p != '\0') {
      const char c = *p;
      const bool chosen = showing && option == wanted;
      if (c == '{') {
        int32_t n = 0;
        for (++p; *p != ':' && *p != '\0'; ++p)
          if (*p >= '0' && *p <= '9') n = n * 10 + (*p - '0');
        if (*p == '\0') return p;
        p = block(p + 1, n < 3 ? variables[n] : 0, chosen);
      } else if (c == '|') {
        ++option;
        ++p;
      } else if (c == '}') {
        return p + 1;
      } else if (c == '@' || c == '#') {
        int32_t n = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) n = n * 10 + (*p - '0');
        if (chosen) (c == '@' ? at : hash) = n;
      } else if (c == '<') {
        const char* s = ++p;
        while (*p != '>' && *p != '\0') ++p;
        if (chosen && spoken.size() < 8) spoken.emplace_back(s, std::min<size_t>(static_cast<size_t>(p - s), 255));
        if (*p == '>') ++p;
      } else {
        if (chosen && out.size() < 1023) out += c;
        ++p;
      }
    }
    return p;
  }
};

void BM_std_string(benchmark::State& state) {
  const char* t = text().c_str();
  int64_t written = 0;
  for (auto _ : state) {
    for (int r = 0; r < runs; ++r) {
      plain_expander x;
      x.block(t, 0, true);
      written += static_cast<int64_t>(x.out.size());
      benchmark::DoNotOptimize(x.out.data());
      benchmark::DoNotOptimize(x.spoken.data());
    }
  }
  state.counters["chars"] = static_cast<double>(written) / static_cast<double>(state.iterations()) / runs;
}

BENCHMARK(BM_expand)->Name("conversation_text/ruvade/1kb_3_levels_1e5")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("conversation_text/floor/1kb_3_levels_1e5")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_string)->Name("conversation_text/std_string/1kb_3_levels_1e5")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor", "std_string"}); }
