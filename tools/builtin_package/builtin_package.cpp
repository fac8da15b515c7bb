// Writes the renderer's built-in merged package as a C++ source that the
// render library compiles in: builtin_package <output.cpp>.
//
// The package holds the texture "ngl_default" (a 64 x 64 magenta and black
// checker, the texture of every unknown name), the glyph sheet
// "ngl_sysfont_sheet" and the font "ngl_sysfont": 95 glyphs (ASCII 32-126)
// of 5 x 7 pixels drawn here, each in an 8 x 8 cell of a 128 x 64 sheet,
// 16 cells to a row. The font's sheet word is a fix-up to the sheet's record
// inside the package: the package loads before any resolver of references
// exists.
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/packs/apk_writer.h"
#include "fixtures/render_data/ngl/ngl_font_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"

namespace {

// Four bytes to a texel, which is where the factor 4 in the buffer sizes and in put_pixel comes
// from.
constexpr uint32_t a8r8g8b8 = 21;

// Seven rows of five pixels per glyph, '#' set; the first is the space.
const char* const glyphs[95] = {
    "..... ..... ..... ..... ..... ..... .....",  // ' '
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",  // !
    ".#.#. .#.#. ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..",  // $
    "##... ##..# ...#. ..#.. .#... #..## ...##",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",  // &
    "..#.. ..#.. ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#.",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. .....",  // +
    "..... ..... ..... ..... ..##. ..#.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... .....",  // -
    "..... ..... ..... ..... ..... .##.. .##..",  // .
    "....# ...#. ...#. ..#.. .#... .#... #....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###.",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",  // 1
    ".###. #...# ....# ...#. ..#.. .#... #####",  // 2
    "##### ...#. ..#.. ...#. ....# #...# .###.",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#.",  // 4
    "##### #.... ####. ....# ....# #...# .###.",  // 5
    "..##. .#... #.... ####. #...# #...# .###.",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#...",  // 7
    ".###. #...# #...# .###. #...# #...# .###.",  // 8
    ".###. #...# #...# .#### ....# ...#. .##..",  // 9
    "..... .##.. .##.. ..... .##.. .##.. .....",  // :
    "..... .##.. .##.. ..... .##.. ..#.. .#...",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#.",  // <
    "..... ..... ##### ..... ##### ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#...",  // >
    ".###. #...# ....# ...#. ..#.. ..... ..#..",  // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###.",  // @
    ".###. #...# #...# ##### #...# #...# #...#",  // A
    "####. #...# #...# ####. #...# #...# ####.",  // B
    ".###. #...# #.... #.... #.... #...# .###.",  // C
    "###.. #..#. #...# #...# #...# #..#. ###..",  // D
    "##### #.... #.... ####. #.... #.... #####",  // E
    "##### #.... #.... ####. #.... #.... #....",  // F
    ".###. #...# #.... #.### #...# #...# .####",  // G
    "#...# #...# #...# ##### #...# #...# #...#",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##..",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...#",  // K
    "#.... #.... #.... #.... #.... #.... #####",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#",  // M
    "#...# #...# ##..# #.#.# #..## #...# #...#",  // N
    ".###. #...# #...# #...# #...# #...# .###.",  // O
    "####. #...# #...# ####. #.... #.... #....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.#",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...#",  // R
    ".#### #.... #.... .###. ....# ....# ####.",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // T
    "#...# #...# #...# #...# #...# #...# .###.",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#..",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",  // Y
    "##### ....# ...#. ..#.. .#... #.... #####",  // Z
    ".###. .#... .#... .#... .#... .#... .###.",  // [
    "#.... .#... .#... ..#.. ...#. ...#. ....#",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###.",  // ]
    "..#.. .#.#. #...# ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ..... ..... ..... ..... .....",  // `
    "..... ..... .###. ....# .#### #...# .####",  // a
    "#.... #.... #.##. ##..# #...# #...# ####.",  // b
    "..... ..... .###. #.... #.... #...# .###.",  // c
    "....# ....# .##.# #..## #...# #...# .####",  // d
    "..... ..... .###. #...# ##### #.... .###.",  // e
    "..##. .#..# .#... ###.. .#... .#... .#...",  // f
    "..... .#### #...# #...# .#### ....# .###.",  // g
    "#.... #.... #.##. ##..# #...# #...# #...#",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",  // i
    "...#. ..... ..##. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#.",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // l
    "..... ..... ##.#. #.#.# #.#.# #...# #...#",  // m
    "..... ..... #.##. ##..# #...# #...# #...#",  // n
    "..... ..... .###. #...# #...# #...# .###.",  // o
    "..... ..... ####. #...# ####. #.... #....",  // p
    "..... ..... .##.# #..## .#### ....# ....#",  // q
    "..... ..... #.##. ##..# #.... #.... #....",  // r
    "..... ..... .###. #.... .###. ....# ####.",  // s
    ".#... .#... ###.. .#... .#... .#..# ..##.",  // t
    "..... ..... #...# #...# #...# #..## .##.#",  // u
    "..... ..... #...# #...# #...# .#.#. ..#..",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...#",  // x
    "..... ..... #...# #...# .#### ....# .###.",  // y
    "..... ..... ##### ...#. ..#.. .#... #####",  // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",  // }
    "..... ..... .#... #.#.# ...#. ..... .....",  // ~
};

// These values depend on each other: 16 columns of 8 fill the width of 128, and 95 glyphs need six
// rows, 48 of the 64 lines. A larger cell or more glyphs must still fit, because put_pixel does
// not check its bounds.
constexpr uint32_t cell = 8, columns = 16, sheet_width = 128, sheet_height = 64;

// Stores the colour lowest byte first, so memory holds blue, green, red, alpha. 0xFFFF00FF becomes
// FF 00 FF FF. In a sheet 128 wide, x = 9 and y = 1 start at byte (128 + 9) * 4 = 548. The caller
// must keep x below the width and y inside the buffer.
void put_pixel(std::vector<uint8_t>& texels, uint32_t width, uint32_t x, uint32_t y, uint32_t argb) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 4;
  for (int i = 0; i < 4; ++i) texels[at + i] = static_cast<uint8_t>(argb >> (8 * i));
}

ngl_texture_desc default_texture() {
  ngl_texture_desc t;
  t.name = "ngl_default";
  t.format = a8r8g8b8;
  t.width = t.height = 64;
  t.texels.assign(64 * 64 * 4, 0);
  // Squares of 8 texels, coloured by the parity of their column plus row. At (0, 0) the sum is 0
  // and the texel magenta, at (8, 0) it is 1 and black, at (8, 8) it is 2 and magenta again.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      put_pixel(t.texels, 64, x, y, ((x / 8 + y / 8) & 1) ? 0xFF000000u : 0xFFFF00FFu);
  return t;
}

// White everywhere, opaque where a glyph has a pixel.
ngl_texture_desc glyph_sheet() {
  ngl_texture_desc t;
  t.name = "ngl_sysfont_sheet";
  t.format = a8r8g8b8;
  t.width = sheet_width;
  t.height = sheet_height;
  t.texels.assign(sheet_width * sheet_height * 4, 0);
  // The background is transparent white, not transparent black, so filtering across a glyph's edge
  // changes only the alpha and leaves no dark fringe.
  for (uint32_t y = 0; y < sheet_height; ++y)
    for (uint32_t x = 0; x < sheet_width; ++x) put_pixel(t.texels, sheet_width, x, y, 0x00FFFFFFu);
  for (uint32_t g = 0; g < 95; ++g) {
    // Cells fill the sheet row by row in table order. 'A' is glyph 65 - 32 = 33, so it lies in
    // column 1 and row 2, with its corner at (8, 16).
    const uint32_t left = (g % columns) * cell, top = (g / columns) * cell;
    const char* p = glyphs[g];
    // One pointer walks the whole string: the inner loop reads five pixels and the outer step
    // skips the space after them. Each string must therefore be exactly seven groups of five with
    // single separators, or the later rows shift. Pixels start one column into the cell, so column
    // 0, columns 6 and 7 and the bottom line stay empty and keep neighbouring glyphs apart.
    for (uint32_t row = 0; row < 7; ++row, ++p)
      for (uint32_t col = 0; col < 5; ++col, ++p)
        if (*p == '#') put_pixel(t.texels, sheet_width, left + 1 + col, top + row, 0xFFFFFFFFu);
  }
  return t;
}

// Describes the same cells that glyph_sheet() draws, with the same column and row arithmetic; a
// change to the layout in one has to be made in the other.
ngl_font_desc system_font() {
  ngl_font_desc f;
  f.name = "ngl_sysfont";
  f.sheet = "ngl_sysfont_sheet";
  f.line_height = 10;
  // A glyph's place in the list is its character code less 32, so the list has to stay in ASCII
  // order without gaps.
  f.first_char = 32;
  for (uint32_t g = 0; g < 95; ++g) {
    ngl_glyph_desc s;
    s.width = s.height = static_cast<int32_t>(cell);
    // One less than the cell's width, so neighbouring quads overlap by a column. That column is
    // empty in both cells, and two blank columns remain between full-width letters.
    s.advance = 7;
    // The edges are in texels of the sheet, not fractions of it. Glyph 33 gets left 8, top 16,
    // right 16 and bottom 24.
    s.left = static_cast<float>((g % columns) * cell);
    s.top = static_cast<float>((g / columns) * cell);
    s.right = s.left + static_cast<float>(cell);
    s.bottom = s.top + static_cast<float>(cell);
    f.glyphs.push_back(s);
  }
  return f;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when the output cannot be written in full and 0 otherwise,
// so a build step can stop on failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: builtin_package <output.cpp>\n");
    return 2;
  }
  apk_writer w;
  // The textures go in first because the font needs the offsets returned here to point its sheet
  // word at the sheet's record.
  const ngl_package_offsets textures = add_ngl_textures(w, {default_texture(), glyph_sheet()});
  add_ngl_fonts(w, {system_font()}, textures);
  const std::vector<uint8_t> bytes = w.build();

  // The extern declarations matter: a const object at namespace scope has internal linkage in C++
  // unless it was declared extern before, and other sources could not link to the image or its
  // size.
  std::string text =
      "// Generated by builtin_package: the renderer's built-in merged package.\n"
      "#include <cstdint>\n\n"
      "extern const uint8_t ngl_builtin_package_image[];\n"
      "extern const uint32_t ngl_builtin_package_size;\n"
      "alignas(16) const uint8_t ngl_builtin_package_image[] = {";
  // The longest piece is a line break, three digits and a comma, which with the terminator takes 6
  // of the 8 bytes.
  char number[8];
  // Starts a new line before every 24th number. The comma after the last one is allowed in an
  // initializer list.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(number, sizeof number, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
    text += number;
  }
  text += "\n};\nconst uint32_t ngl_builtin_package_size = sizeof ngl_builtin_package_image;\n";
  // Binary mode keeps the line breaks as written, so the generated source has the same bytes on
  // every platform.
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "builtin_package: cannot write %s\n", argv[1]);
    return 1;
  }
  // The result of fclose counts too, since buffered data may reach the disk only then and a full
  // disk would show up there. It is called before the written flag is looked at, so the file is
  // closed after a short write as well.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
