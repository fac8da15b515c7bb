// Layout of 1,000 UI texts of 200 characters with 4 button tokens each,
// word-wrapped into a 150-unit box, against the floor in the same run: one
// plain pass over the same texts with the same fonts that does just the
// steps the layout must do - each glyph measured, each "~" matched against
// the 43 tokens (longest match), the blank, tab and hyphen breaks found and
// a wrapped line scanned again from its break - writing the lines' starts,
// lengths and widths into a reused array. Reported in ms for all 1,000.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/textures/ngl_text.h"
#include "ui/text/button_tokens.h"
#include "ui/text/text.h"
#include "ui/text/text_font_test_support.h"
#include "ui/text/ui_fonts.h"

namespace {

// Times the text widget's line layout against a single-pass word wrapper over the same generated
// texts. Both benchmarks draw on texts(), which is built once from a fixed seed, and on the same
// two in-memory fonts, one for letters and one for button glyphs. The widget finds those fonts
// through the UI font overrides, which have to be set before it lays out and are cleared at the
// end, while the floor reads them directly. Each benchmark reports its line count under the same
// counter name, so their wrapping can be compared.
constexpr int text_count = 1000;
constexpr int text_length = 200;
constexpr float box_width = 150.0f;

using ui_text_test::memory_font;

// A function static, so the font's address stays valid for as long as an override points to it.
memory_font& letters() {
  static memory_font f(6, 0, 128, 3, 0);
  return f;
}
memory_font& buttons() {
  static memory_font f(11, 0, 128, 3, 0);
  return f;
}

void use_fonts() {
  for (int i = 0; i < ui_font_count; ++i) ui_font_override(i, i == 2 || i >= 5 ? &buttons().font : &letters().font);
}

// Words of 2 to 8 letters between blanks, a hyphenated word now and then,
// and four tokens spread through each text.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    static const char* const tokens[4] = {"~confirm", "~attack_mod", "~web", "~interact"};
    std::vector<std::string> out;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 214013u + 2531011u;
      return (seed >> 16) & 0x7FFF;
    };
    for (int t = 0; t < text_count; ++t) {
      std::string s;
      int token = 0;
      while (static_cast<int>(s.size()) < text_length) {
        // Tokens fall due at sizes 10, 55, 100 and 145, early enough that the final cut to 200
        // never splits one.
        if (token < 4 && static_cast<int>(s.size()) >= token * 45 + 10) {
          s += tokens[token++];
        } else {
          const int n = 2 + static_cast<int>(next() % 7);
          for (int i = 0; i < n; ++i) s += static_cast<char>('a' + next() % 26);
          if (next() % 9 == 0) s += '-';
        }
        s += ' ';
      }
      // The last word or blank may overshoot the length, so this only ever trims.
      s.resize(text_length);
      out.push_back(s);
    }
    return out;
  }();
  return all;
}

void BM_layout(benchmark::State& state) {
  use_fonts();
  std::vector<IGO3DText*> shown;
  for (int i = 0; i < text_count; ++i) {
    auto* t = new IGO3DText(0);
    t->SetBoxSize(box_width, 400.0f);
    t->SetWordWrap(true);
    shown.push_back(t);
  }
  // Converted ahead of the loop so that building the strings isn't timed.
  std::vector<mString> strings;
  for (const std::string& s : texts()) strings.emplace_back(s.c_str());
  int32_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    for (int i = 0; i < text_count; ++i) {
      shown[i]->SetText(strings[i]);
      lines += shown[i]->GetLineCount();
    }
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = lines;
  for (IGO3DText* t : shown) delete t;
  ui_font_overrides_clear();
}

struct plain_line {
  int32_t start, count;
  float width;
};

// The floor's measure: as the layout's (scale 1, width factor 1).
inline float plain_width(const nglFont* font, uint8_t c) {
  // A blank is measured as 'a'. This must precede the tab case, which sets c to a blank and needs
  // that glyph's own advance: an advance of 6 makes a tab 6 * 4 + 1 = 25 wide.
  if (c == ' ') c = 'a';
  float m = 1.0f;
  if (c == '\t') {
    c = ' ';
    m = 4.0f;
  }
  return static_cast<float>(font_glyph_advance(font, c)) * m + 1.0f;
}

// Returns the length of the longest token that starts at s, or 0 with *glyph left untouched. The
// length test against available keeps the comparison inside the text.
inline int plain_token(const char* s, int available, uint8_t* glyph) {
  const button_token* table = button_tokens();
  int best = 0;
  for (int t = 0; t < button_token_count; ++t) {
    const button_token& k = table[t];
    if (k.length > available || k.length <= best) continue;
    int i = 0;
    while (i < k.length) {
      char c = s[i];
      // Only the text is lowered, so a table name matches only if it holds no capitals.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != k.name[i]) break;
      ++i;
    }
    if (i == k.length) {
      best = k.length;
      *glyph = k.glyph;
    }
  }
  return best;
}

void BM_floor(benchmark::State& state) {
  const nglFont* font = &letters().font;
  const nglFont* glyphs = &buttons().font;
  // Lines are stored at n_lines & 255, so the size must stay at 256; further lines wrap round and
  // overwrite the first.
  std::vector<plain_line> out(256);
  int32_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    for (const std::string& text : texts()) {
      const char* s = text.c_str();
      const int length = static_cast<int>(text.size());
      int n_lines = 0;
      // Returns the width of the glyph at i and sets extra to the characters it spans beyond the
      // first: "~web" gives 3. A "~" that matches no token is one character of zero width.
      auto measure = [&](int i, int& extra) {
        extra = 0;
        if (s[i] == '~') {
          uint8_t g = 0;
          const int n = plain_token(s + i, length - i, &g);
          if (n == 0) return 0.0f;
          extra = n - 1;
          return static_cast<float>(font_glyph_advance(glyphs, g)) + 1.0f;
        }
        return plain_width(font, static_cast<uint8_t>(s[i]));
      };
      int start = 0, count = 0, brk = -1;
      bool hyphen = false;
      float width = 0.0f, brk_width = 0.0f;
      for (int i = 0; i < length; ++i) {
        int n = 0;
        const float w = measure(i, n);
        const char c = s[i];
        // Blanks and tabs never wrap, even past the box edge. brk_width is taken before the blank
        // is added, so a line broken here doesn't count it.
        if (c == ' ' || c == '\t') {
          brk = i;
          hyphen = false;
          brk_width = width;
          width += w;
          ++count;
          continue;
        }
        if (width + w <= box_width) {
          if (c == '-') {
            // A hyphen stays on its line, so the break lies after it and the width includes it.
            brk = i + 1;
            hyphen = true;
            brk_width = width + w;
          }
          width += w;
          count += n + 1;
          i += n;
          continue;
        }
        // Ends the line at the last break and scans again from there. If 'd' overflows in "ab cd",
        // the line is {0, 2}, start becomes 3, 'c' is measured here and the loop resumes at 'd'.
        if (brk > start) {
          out[n_lines++ & 255] = plain_line{start, brk - start, brk_width};
          start = brk + (hyphen ? 0 : 1);
          int m = 0;
          width = measure(start, m);
          count = m + 1;
          i = start + m;
          brk = -1;
          continue;
        }
        // Without a usable break the line is cut before this glyph, which opens the next line even
        // if it is wider than the box.
        out[n_lines++ & 255] = plain_line{start, count, width};
        start = i;
        width = w;
        count = n + 1;
        i += n;
        brk = -1;
      }
      // The last line never overflows, so it is written here.
      if (count > 0) out[n_lines++ & 255] = plain_line{start, count, width};
      lines += n_lines;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = lines;
}

BENCHMARK(BM_layout)->Name("text_layout/ruvade/1000_texts_200_chars")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("text_layout/floor/1000_texts_200_chars")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
