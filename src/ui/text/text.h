#pragma once
// IGO3DText: the UI's one text object. Every caption, HUD text, list row and
// message line is one, owned by the widget or list that shows it. It holds
// its string, its layout record (".UIP3DT", the element of the current
// language is what every accessor reads), the lines the layout made of the
// string and the state of an optional reveal. It is placed in 3-D like a
// widget but is no widget: it has no base class, and list boxes, scrolling
// texts and message boxes derive from it.
//
// The virtual operations keep the slot order of the object's table; the
// setters that change what layout reads end by laying the text out again.

#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

struct IGO3DTextParameters;
struct IGO3DTextElement;
struct nglFont;
struct pcuv_material;

// A vertex of the glyph meshes (16 bytes): the corner in virtual units,
// x mirrored as the text's frame is; the word at 6 is never written.
struct igo_glyph_vertex {
  int16_t x;  // -(corner x), truncated
  int16_t zero;
  int16_t y;  // corner y, truncated
  int16_t unused;
  uint32_t colour;  // A R G B, high to low
  int16_t u, v;     // texture corner × 1024, truncated
};
static_assert(sizeof(igo_glyph_vertex) == 16);

// One laid-out line.
struct IGO3DTextLine {
  uint32_t visible = 1;  // 0: not drawn (a scrolling text's window)
  mString text;          // the line's characters, a part of the text's string
  float x = 0.0f;        // alignment inside the box
  float y = 0.0f;        // line index × line height, then the block's alignment
  float width = 0.0f;    // as measured by the layout
  int32_t glyph_count = -1;  // each known button token once; -1 until counted
  float screen_x = 0.0f;     // where the last draw put the line's origin, in pixels
  float screen_y = 0.0f;

  // Stores the characters and counts their glyphs.
  void SetText(const char* characters, int32_t count);
  // The glyph count, counted now when the record holds -1.
  int32_t CountGlyphs();
};

// Development switch: every text drawn afterwards outlines its lines'
// measured boxes. Nothing in the game sets it.
extern bool ui_text_debug_bounds;

class IGO3DText {
 public:
  // From the ".UIP3DT" record of the name (the empty hash: parameters of its
  // own). A record that names a global text shows it.
  explicit IGO3DText(uint32_t name_hash);
  // With parameters of its own: the font id, the text of a table index
  // (above 0; else "TEMP"), its place, scale (taken above 0), alignments
  // and packed colour.
  IGO3DText(uint32_t font_id, int32_t text_index, float x, float y, float scale, uint32_t horizontal_alignment,
            uint32_t vertical_alignment, uint32_t argb);
  IGO3DText(const IGO3DText&) = delete;
  IGO3DText& operator=(const IGO3DText&) = delete;

  // ---- virtual operations, in slot order ----
  virtual ~IGO3DText();                                                  // 0
  virtual bool IsVisible() const;                                        // 1
  virtual void SetVisible(bool visible);                                 // 2
  virtual void SetPosition(float x, float y);                            // 3
  virtual void SetRotation(float angle);                                 // 4
  virtual void SetTilt(float angle);                                     // 5
  virtual void SetSpin(float angle);                                     // 6
  virtual void SetBoxSize(float width, float height);                    // 7
  virtual void SetHorizontalAlignment(uint32_t mode);                    // 8
  virtual void SetVerticalAlignment(uint32_t mode);                      // 9
  virtual void SetWordWrap(bool on);                                     // 10
  virtual void SetMonospace(bool on);                                    // 11
  virtual void SetHighlighted(bool on);                                  // 12
  virtual bool IsHighlighted() const;                                    // 13
  virtual void SetTextById(int32_t index);                               // 14
  virtual void SetText(const mString& text);                             // 15
  virtual void SetFont(uint32_t font_id, uint32_t style);                // 16
  virtual void SetPixelHeight(float height);                             // 17
  virtual void SetScale(float scale);                                    // 18
  virtual void SetColorPacked(uint32_t argb);                            // 19
  virtual void SetColor(float r, float g, float b);                      // 20
  virtual void SetAlpha(float a);                                        // 21
  virtual void SetColor2(float r, float g, float b);                     // 22
  virtual void SetColor3(float r, float g, float b);                     // 23
  virtual float GetBoxWidth() const;                                     // 24
  virtual float GetBoxHeight() const;                                    // 25
  virtual float GetLineHeight() const;                                   // 26
  virtual float GetMaxLineWidth() const;                                 // 27
  virtual float GetMaxVisibleLineWidth() const;                          // 28
  virtual uint32_t GetHorizontalAlignment() const;                       // 29
  virtual uint32_t GetVerticalAlignment() const;                         // 30
  virtual bool GetWordWrap() const;                                      // 31
  virtual bool GetMonospace() const;                                     // 32
  virtual uint32_t GetFontId() const;                                    // 33
  virtual float GetScale() const;                                        // 34
  virtual vector3d GetColor() const;                                     // 35
  virtual uint32_t GetColor32() const;                                   // 36: A R G B, high to low
  virtual float GetAlpha() const;                                        // 37
  virtual float GetIconScale() const;                                    // 38
  virtual void SetIconScale(float scale);                                // 39
  virtual void SetIconOffset(float x, float y, float z);                 // 40
  virtual void SetIconOffsetX(float x);                                  // 41
  virtual void SetIconOffsetY(float y);                                  // 42
  virtual void SetIconOffsetZ(float z);                                  // 43
  virtual vector3d GetColor2() const;                                    // 44
  virtual vector3d GetColor3() const;                                    // 45
  virtual mString GetText() const;                                       // 46
  virtual mString GetLineText(int32_t index) const;                      // 47
  virtual uint32_t GetTag() const;                                       // 48
  virtual void SetTag(uint32_t tag);                                     // 49
  virtual float GetRowSpacing() const;                                   // 50
  virtual void SetRowSpacing(float spacing);                             // 51
  virtual void SetOffset(float x, float y, float z);                     // 52
  virtual void SetOffsetX(float x);                                      // 53
  virtual void SetOffsetY(float y);                                      // 54
  virtual void SetOffsetZ(float z);                                      // 55
  virtual float GetOffsetX() const;                                      // 56
  virtual float GetOffsetY() const;                                      // 57
  virtual float GetOffsetZ() const;                                      // 58
  virtual int32_t GetLineCount() const;                                  // 59
  virtual float GetRowOffset() const;                                    // 60
  virtual int32_t GetSourceLineCount() const;                            // 61
  virtual void SetCharSpacing(float v);                                  // 62
  virtual void SetCharWidthScale(float v);                               // 63
  virtual void SetLineSpacing(float v);                                  // 64
  virtual void SetSelectOffset(float v);                                 // 65
  virtual float GetCharSpacing() const;                                  // 66
  virtual float GetCharWidthScale() const;                               // 67
  virtual float GetLineSpacing() const;                                  // 68
  virtual float GetSelectOffset() const;                                 // 69
  virtual void SetShadow(bool on);                                       // 70
  virtual void SetShadowOffset(float x, float y, float z);               // 71
  virtual void SetShadowAlpha(float a);                                  // 72
  virtual float GetShadow() const;                                       // 73: 1.0 when on
  virtual vector3d GetShadowOffset() const;                              // 74
  virtual float GetShadowAlpha() const;                                  // 75
  virtual void Draw(const matrix4x4& first, const matrix4x4& second);    // 76
  virtual void DrawPlaced(const matrix4x4& matrix);                      // 77
  virtual void DrawPlaced();                                             // 78
  virtual void SetScaleFactor(float f);                                  // 79
  virtual float GetScaleFactor() const;                                  // 80
  virtual void SetAlphaFactor(float f);                                  // 81
  virtual float GetAlphaFactor() const;                                  // 82
  virtual void UpdateReveal(float dt);                                   // 83
  virtual bool IsRevealComplete() const;                                 // 84
  virtual void Layout();                                                 // 85
  virtual float AlignLine(float box_width, float line_width) const;      // 86
  virtual void AlignLines(float box_height, int32_t line_count, float line_height);  // 87
  virtual void AddLine(int32_t start, int32_t count, float width, float line_height, int32_t line_index);  // 88
  virtual void DrawGlyphMeshes(const matrix4x4& a, const matrix4x4& b);  // 89
  virtual void DrawLitThunk(const matrix4x4& a, const matrix4x4& b);     // 90
  virtual void DrawLit(const matrix4x4& a, const matrix4x4& b);          // 91
  virtual void DrawLines(const matrix4x4& a, const matrix4x4& b);        // 92
  virtual void DrawButtonGlyph(const matrix4x4& line, const char* glyph, float x, float y, float z);  // 93
  virtual void DrawRun(const mString& line, float x, float y, float z, int32_t start, int32_t end);  // 94
  virtual void DrawDebugBounds();                                        // 95

  // ---- the rest of the object ----

  // The element of the current language ("en" 0, "fr" 1, "de" 2, "es" 3,
  // "it" 4 pick the record's index of slot EN FR IT DE ES; any other
  // language the English one). An index past the record's elements takes
  // element 0 (reported once per text).
  IGO3DTextElement* GetElement() const;
  IGO3DTextParameters* GetParameters() const { return parameters; }
  // The record of the name bound in place (not owned); false, reported, when
  // no such record is loaded (the parameters are left as they were).
  bool ApplyParameters(uint32_t name_hash);
  // The style of this text pushed through the destination's setters (not
  // its position, angles, word wrap, value binding or text).
  void CopyTextStyle(IGO3DText* destination) const;
  // The revealed flags, one cleared per line; the reveal starts over.
  void ResetRevealFlags();
  // Every line measured again character by character (button tokens in the
  // pad's button font); the widest, 0.0 without lines.
  float MeasureWidestLine() const;
  // A character's width: with `token_length` > 0 the glyph character of a
  // token in the button font; blank measured as "a", tab as four blanks.
  // Layout measures without the scale factor and the aspect correction;
  // drawing passes `drawing` to add both (scale at least 0.25).
  float MeasureChar(const nglFont* font, uint8_t c, bool button_glyph, bool drawing) const;
  // The text font of the element (null when its id is 10 or 11 or the font
  // is not loaded).
  nglFont* GetTextFont() const;

  const std::vector<IGO3DTextLine>& Lines() const { return lines; }
  std::vector<IGO3DTextLine>& Lines() { return lines; }
  const std::vector<bool>& RevealedFlags() const { return revealed; }

  // The 10-entry font id table: the element's font index is a position in
  // it; ids 10 and 11 name no font.
  static constexpr uint32_t font_ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

  // Reveal state (owners switch the modes on).
  uint8_t typewriter = 0;
  uint8_t line_reveal = 0;
  float reveal_timer = 0.0f;
  int32_t reveal_line = 0;
  int32_t revealed_glyphs = 0;

  // List-box fields.
  float row_offset = 0.0f;
  int32_t source_line_count = 0;

 protected:
  void InitFields();
  void CreateOwnParameters();
  // The placement of the element recomputed from its position and angles.
  void UpdatePlacement();
  void ReleaseGlyphMaterial();

  IGO3DTextParameters* parameters = nullptr;
  uint32_t flags = 2;  // bit 0: parameters of a loaded record (not owned); bit 1: visible
  uint32_t tag = 0;
  int32_t line_count = 0;
  float line_height = 0.0f;
  uint8_t highlighted = 0;
  float scale_factor = 1.0f;
  float alpha_factor = 1.0f;
  mString text;
  pcuv_material* glyph_material = nullptr;
  uint32_t glyph_material_word = 0;
  pcuv_material* second_material = nullptr;
  std::vector<IGO3DTextLine> lines;
  size_t lines_used = 0;  // records written by the layout running
  uint32_t layout_revision = 0;
  std::vector<bool> revealed;
  mutable bool element_reported = false;
};
