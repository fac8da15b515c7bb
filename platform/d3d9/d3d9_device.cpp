// The device: state as the hardware run time keeps it, validation as Windows
// does it, CPU clears and presents, and the per-frame call log with a
// snapshot per draw. Drawing records; it puts no pixels anywhere.
#include "d3d9/d3d9_device.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <string>

#include "common/call_log.h"
#include "common/host_thread.h"
#include "d3d9/d3d9_shader_blob.h"
#include "win32/win_user.h"

namespace d3d9_impl {

namespace {

// Copies the four bytes through memcpy, which reads a float's bits without breaking the aliasing
// rules. 1.0f comes out as 0x3F800000.
uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The Direct3D 9 defaults of every render state (0 where it has none).
DWORD default_render_state(uint32_t state, bool auto_depth) {
  // set_defaults asks this for each index from 0 to 255, so indexes that name no state pass
  // through here too and take the default of 0. Only the depth test depends on the device: it
  // starts on when there is an automatic depth buffer and off otherwise.
  switch (state) {
    case D3DRS_ZENABLE: return auto_depth ? D3DZB_TRUE : D3DZB_FALSE;
    case D3DRS_FILLMODE: return D3DFILL_SOLID;
    case D3DRS_SHADEMODE: return 2;  // Gouraud
    case D3DRS_ZWRITEENABLE: return 1;
    case D3DRS_LASTPIXEL: return 1;
    case D3DRS_SRCBLEND: return D3DBLEND_ONE;
    case D3DRS_DESTBLEND: return D3DBLEND_ZERO;
    case D3DRS_CULLMODE: return D3DCULL_CCW;
    case D3DRS_ZFUNC: return D3DCMP_LESSEQUAL;
    case D3DRS_ALPHAFUNC: return D3DCMP_ALWAYS;
    // States with a float value travel in the DWORD as their bits, so this is stored as 0x3F800000
    // and not as the integer 1. A program that reads the state back must turn the bits into a
    // float again.
    case 37: return float_bits(1.0f);  // fog end
    case 38: return float_bits(1.0f);  // fog density
    case D3DRS_STENCILFAIL: return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILZFAIL: return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILPASS: return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILFUNC: return D3DCMP_ALWAYS;
    case D3DRS_STENCILMASK: return 0xFFFFFFFFu;
    case D3DRS_STENCILWRITEMASK: return 0xFFFFFFFFu;
    case D3DRS_TEXTUREFACTOR: return 0xFFFFFFFFu;
    case D3DRS_CLIPPING: return 1;
    case D3DRS_LIGHTING: return 1;
    case 141: return 1;  // colour vertex
    case 142: return 1;  // local viewer
    case 145: return 1;  // diffuse material source: colour 1
    case 146: return 2;  // specular material source: colour 2
    case 154: return float_bits(1.0f);   // point size
    case 155: return float_bits(1.0f);   // point size minimum
    case 158: return float_bits(1.0f);   // point scale A
    case 161: return 1;                  // multisample antialias
    case 162: return 0xFFFFFFFFu;        // multisample mask
    case 166: return float_bits(64.0f);  // point size maximum
    case D3DRS_COLORWRITEENABLE: return 0xF;
    case D3DRS_BLENDOP: return D3DBLENDOP_ADD;
    case 172: return 3;  // position degree: cubic
    case 173: return 1;  // normal degree: linear
    case 178: return float_bits(1.0f);  // minimum tessellation level
    case 179: return float_bits(1.0f);  // maximum tessellation level
    case 182: return float_bits(1.0f);  // adaptive tessellation Z
    case 186: return D3DSTENCILOP_KEEP;  // counter-clockwise stencil fail
    case 187: return D3DSTENCILOP_KEEP;
    case 188: return D3DSTENCILOP_KEEP;
    case 189: return D3DCMP_ALWAYS;
    case D3DRS_COLORWRITEENABLE1: return 0xF;
    case D3DRS_COLORWRITEENABLE2: return 0xF;
    case D3DRS_COLORWRITEENABLE3: return 0xF;
    case D3DRS_BLENDFACTOR: return 0xFFFFFFFFu;
    case D3DRS_SRCBLENDALPHA: return D3DBLEND_ONE;
    case D3DRS_DESTBLENDALPHA: return D3DBLEND_ZERO;
    case D3DRS_BLENDOPALPHA: return D3DBLENDOP_ADD;
    default: return 0;
  }
}

// The answers fill the whole sampler table, slot 0 included, although Set and GetSamplerState
// refuse type 0. Whatever is not named here, the mip filter among them, starts at 0.
DWORD default_sampler_state(uint32_t type) {
  switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW: return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
    case D3DSAMP_MAXANISOTROPY: return 1;
    default: return 0;
  }
}

// Clear refuses a stencil clear on a format missing from this list, and depth_pattern gives such a
// format an empty stencil mask. A new stencil format has to be added here for both to work.
bool has_stencil(D3DFORMAT f) {
  return f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4 || f == D3DFMT_D15S1 || f == D3DFMT_D24FS8 || f == D3DFMT_INTZ;
}

// Depth formats a depth-stencil surface may have (the four-character ones
// are texture formats only).
bool surface_depth_format(D3DFORMAT f) {
  // Reset checks the automatic depth buffer against this list and CreateDepthStencilSurface checks
  // its own format. CreateTexture does not ask it, as depth textures follow the rules of format_of
  // and readable_depth_format.
  switch (f) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8: return true;
    default: return false;
  }
}

// These are accepted by CreateTexture only while the control state's depth_formats lists them,
// which lets one build act like different graphics cards.
bool readable_depth_format(D3DFORMAT f) {
  return f == D3DFMT_INTZ || f == D3DFMT_RAWZ || f == D3DFMT_DF24 || f == D3DFMT_DF16;
}

// D3DFMT_UNKNOWN is not in the list. Reset replaces it with X8R8G8B8 before asking, the same
// choice make_implicit_surfaces makes later.
bool back_buffer_format(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_A1R5G5B5;
}

// Turns a primitive count into the number of vertices, or of indices for an indexed draw. Five
// triangles need 15 as a list but 7 as a strip or fan, since each triangle after the first adds
// one vertex. No primitives means no vertices, not the one or two that a strip would start with.
uint32_t vertices_for(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives ? primitives + 1 : 0;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives ? primitives + 2 : 0;
    default: return 0;
  }
}

// The primitive types are consecutive numbers from the point list to the triangle fan, so a range
// test is enough. The draw calls run it before vertices_for, whose 0 for an unknown type would
// otherwise look like an empty draw.
bool valid_primitive(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// Indexed by the declaration type, 0 to 16. Larger values, such as the unused type, count as no
// bytes. check_streams adds the result to an element's offset to find where its data ends.
uint32_t element_bytes(BYTE type) {
  static const uint8_t sizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
  return type < 17 ? sizes[type] : 0;
}

// Converts to a 16-bit float by moving the exponent from bias 127 to bias 15 and cutting the
// mantissa from 23 bits to 10, without rounding. For 1.0f the exponent is 127 - 127 + 15 = 15, and
// 15 << 10 gives 0x3C00.
uint16_t half_of(float f) {
  uint32_t x = float_bits(f);
  uint32_t sign = (x >> 16) & 0x8000u;
  int32_t exponent = static_cast<int32_t>((x >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = x & 0x7FFFFFu;
  // Values too small for a normal half become a zero of the same sign. Clear colours do not lose
  // anything by it: the smallest step, 1/255, still has an exponent of 7 here.
  if (exponent <= 0) return static_cast<uint16_t>(sign);
  // Too large for a half becomes infinity. Clear colours lie between 0 and 1, so they stay well
  // below this.
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  return static_cast<uint16_t>(sign | static_cast<uint32_t>(exponent) << 10 | mantissa >> 13);
}

// One pixel of the clear colour in a target's format; 0 bytes when the
// format cannot be a target.
uint32_t pack_colour(D3DFORMAT format, D3DCOLOR c, uint8_t* out) {
  // The colour arrives as ARGB with alpha in the top byte. The floats serve the floating-point
  // formats; the integer formats take their bits straight from c. `out` needs room for 16 bytes,
  // the size of the largest format below.
  float a = ((c >> 24) & 0xFF) / 255.0f, r = ((c >> 16) & 0xFF) / 255.0f, g = ((c >> 8) & 0xFF) / 255.0f,
        b = (c & 0xFF) / 255.0f;
  auto put16 = [&](uint32_t v) { std::memcpy(out, &v, 2); return 2u; };
  auto put32 = [&](uint32_t v) { std::memcpy(out, &v, 4); return 4u; };
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return put32(c);
    // Three bytes in memory order blue, green, red, the order the low bytes of a 32-bit colour
    // have on a little-endian machine.
    case D3DFMT_R8G8B8: out[0] = c & 0xFF; out[1] = (c >> 8) & 0xFF; out[2] = (c >> 16) & 0xFF; return 3;
    // Each channel keeps its top bits and drops the rest, without rounding. 0xFF8040C0 gives
    // 0x8000 for red, 0x0200 for green and 0x0018 for blue, together 0x8218.
    case D3DFMT_R5G6B5: return put16(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
    case D3DFMT_A1R5G5B5:
      return put16(((c >> 16) & 0x8000) | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
    case D3DFMT_A4R4G4B4:
      return put16(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
    case D3DFMT_A8: out[0] = (c >> 24) & 0xFF; return 1;
    // Luminance is taken from the red channel alone, not from a weighted sum of the three. A8L8
    // below does the same, with alpha in its high byte.
    case D3DFMT_L8: out[0] = (c >> 16) & 0xFF; return 1;
    case D3DFMT_A8L8: return put16(((c >> 16) & 0xFF00) | ((c >> 16) & 0xFF));
    case D3DFMT_R32F: return put32(float_bits(r));
    // Red goes in the low half of the word and green in the high half, as the format's name reads
    // from the top bit down.
    case D3DFMT_G16R16F: return put32(half_of(r) | static_cast<uint32_t>(half_of(g)) << 16);
    case D3DFMT_G32R32F: {
      float v[2] = {r, g};
      std::memcpy(out, v, 8);
      return 8;
    }
    case D3DFMT_A16B16G16R16F: {
      uint16_t v[4] = {half_of(r), half_of(g), half_of(b), half_of(a)};
      std::memcpy(out, v, 8);
      return 8;
    }
    case D3DFMT_A32B32G32R32F: {
      float v[4] = {r, g, b, a};
      std::memcpy(out, v, 16);
      return 16;
    }
    // Clear takes 0 as a sign to pass over the target and still answers success.
    default: return 0;
  }
}

// The bits a depth clear writes into each depth pixel (`value`) and those it
// keeps (`keep`): depth only, stencil only, or both.
void depth_pattern(D3DFORMAT format, bool depth, float z, bool stencil, DWORD s, uint32_t* value, uint32_t* keep) {
  // Keeps the integer conversions below in range. A depth of 1.5 times 4294967295 would not fit in
  // 32 bits, and such a conversion is undefined in C++.
  z = std::clamp(z, 0.0f, 1.0f);
  uint32_t depth_bits, depth_mask, stencil_bits = 0, stencil_mask = 0;
  switch (static_cast<uint32_t>(format)) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case static_cast<uint32_t>(D3DFMT_DF16):
      // The added 0.5 rounds to the nearest step: a depth of 0.5 gives 32767.5 + 0.5 = 32768, and
      // 1.0 gives 65535.5, cut to 65535.
      depth_bits = static_cast<uint32_t>(static_cast<double>(z) * 65535.0 + 0.5);
      depth_mask = 0xFFFFu;
      break;
    case D3DFMT_D15S1:
      // Fifteen bits of depth sit above one bit of stencil, so a depth of 1.0 becomes 32767 << 1 =
      // 0xFFFE and leaves bit 0 to the stencil.
      depth_bits = static_cast<uint32_t>(static_cast<double>(z) * 32767.0 + 0.5) << 1;
      depth_mask = 0xFFFEu;
      stencil_bits = s & 1u;
      stencil_mask = 1u;
      break;
    case D3DFMT_D32:
      // A double holds 4294967295.5 exactly and the cast cuts it to 0xFFFFFFFF. In float the sum
      // would round up to 2 to the 32nd, which does not fit.
      depth_bits = static_cast<uint32_t>(static_cast<double>(z) * 4294967295.0 + 0.5);
      depth_mask = 0xFFFFFFFFu;
      break;
    case D3DFMT_D32F_LOCKABLE:
      // This format holds the float itself, so its bits are stored and nothing is scaled.
      depth_bits = float_bits(z);
      depth_mask = 0xFFFFFFFFu;
      break;
    default:  // 24 bits of depth over 8 of stencil (or 4, or none)
      // In double: a float rounds 1.0 × 16777215 + 0.5 up past 24 bits.
      depth_bits = static_cast<uint32_t>(static_cast<double>(z) * 16777215.0 + 0.5) << 8;
      depth_mask = 0xFFFFFF00u;
      // The low byte belongs to the stencil in different widths: none for a format without one,
      // four bits for D24X4S4, all eight otherwise. A stencil value of 0x1FF is stored as 0xFF in
      // D24S8 and as 0x0F in D24X4S4.
      stencil_mask = !has_stencil(format) ? 0u : format == D3DFMT_D24X4S4 ? 0x0Fu : 0xFFu;
      stencil_bits = s & stencil_mask;
      break;
  }
  // Whatever is not written is kept. A depth-only clear of D24S8 writes 0xFFFFFF00 and keeps 0xFF,
  // so the stencil survives. Masking `value` with the written bits makes sure it never shares a
  // bit with `keep`, which fill_words relies on when it joins the two with OR.
  uint32_t written = (depth ? depth_mask : 0) | (stencil ? stencil_mask : 0);
  *value = ((depth ? depth_bits : 0) | (stencil ? stencil_bits : 0)) & written;
  *keep = ~written;
}

// Fills a rectangle of a level with one pixel pattern.
// Sets the words of a rectangle to `value`, keeping the bits of each that
// `keep` holds. A clear runs every frame over whole targets, so with nothing
// kept it is a block fill, one for all the rows when the rectangle spans them
// and the level has no row padding.
// Sixteen bytes a store: the compiler leaves a fill of a repeated word that
// is not one repeated byte as a store per word.
template <typename word>
void fill_span(word* p, size_t n, word value) {
  // The choice below knows just two widths: four bytes, and everything else as two. Another word
  // size would be filled with the wrong pattern, so it must not compile.
  static_assert(sizeof(word) == 2 || sizeof(word) == 4);
  const __m128i block = sizeof(word) == 4 ? _mm_set1_epi32(static_cast<int>(value))
                                          : _mm_set1_epi16(static_cast<short>(value));
  // Eight words of two bytes or four words of four bytes fill one 16-byte store.
  constexpr size_t per_block = 16 / sizeof(word);
  size_t i = 0;
  // The stores are unaligned because a rectangle may begin at any column. The bound stops before a
  // store that would pass the end: of ten 4-byte words, eight go in two stores and the last two in
  // the loop below.
  for (; i + per_block <= n; i += per_block) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), block);
  for (; i < n; ++i) p[i] = value;
}

template <typename word>
void fill_words(level_memory& m, LONG left, LONG top, LONG right, LONG bottom, word value, word keep) {
  // Leaves before touch, so an empty rectangle does not force a pending clear into memory.
  if (left >= right || top >= bottom) return;
  // A pending clear must reach the bytes first. Otherwise the kept bits would be read from stale
  // memory, and a later touch would paint the old clear over what is written here.
  touch(m);
  // Counted from the pitch, so any padding at the end of a row is included. Steps from row to row
  // must use this and not the width.
  const size_t row_words = m.pitch / sizeof(word);
  word* first = reinterpret_cast<word*>(m.bytes.data()) + static_cast<size_t>(top) * row_words;  // word aligned
  // Callers clip `right` to the level's width, so it can equal the row's words only when there is
  // no padding. All rows are then one unbroken run: 640 pixels of four bytes at a pitch of 2560
  // and 480 rows become a single span of 307200 words.
  if (keep == 0 && left == 0 && static_cast<size_t>(right) == row_words) {
    fill_span(first, static_cast<size_t>(bottom - top) * row_words, value);
    return;
  }
  for (LONG y = top; y < bottom; ++y) {
    word* p = first + static_cast<size_t>(y - top) * row_words;
    if (keep == 0) {
      fill_span(p + left, static_cast<size_t>(right - left), value);
    } else {
      // Reads, masks and writes each word. With `keep` 0xFF and `value` 0xFFFFFF00, a word
      // 0x12345680 becomes 0xFFFFFF80: new depth, old stencil.
      for (LONG x = left; x < right; ++x) p[x] = static_cast<word>((p[x] & keep) | value);
    }
  }
}

// The part of a rectangle inside a level.
void clip_to(const level_memory& m, const RECT& r, LONG* left, LONG* top, LONG* right, LONG* bottom) {
  *right = std::min<LONG>(r.right, static_cast<LONG>(m.width));
  *bottom = std::min<LONG>(r.bottom, static_cast<LONG>(m.height));
  *left = std::max<LONG>(r.left, 0);
  *top = std::max<LONG>(r.top, 0);
}

// Writes one packed pixel of any size over the part of the rectangle inside the level. touch uses
// it to carry out a pending clear and Clear uses it for partial ones, so touch and fill call each
// other. The recursion ends because touch marks the clear as done before it calls here.
void fill(level_memory& m, const RECT& r, const uint8_t* pixel, uint32_t bytes) {
  LONG left, top, right, bottom;
  clip_to(m, r, &left, &top, &right, &bottom);
  if (left >= right || top >= bottom) return;
  // The pixels outside the rectangle must hold the earlier clear before this one goes on top.
  touch(m);
  // Four-byte pixels in rows of whole words take the block fill. Other sizes are copied pixel by
  // pixel below.
  if (bytes == 4 && m.pitch % 4 == 0) {
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    fill_words<uint32_t>(m, left, top, right, bottom, word, 0);
    return;
  }
  for (LONG y = top; y < bottom; ++y) {
    uint8_t* row = m.bytes.data() + static_cast<size_t>(y) * m.pitch;
    for (LONG x = left; x < right; ++x) std::memcpy(row + x * bytes, pixel, bytes);
  }
}

// Whether a rectangle covers every pixel of a level.
bool covers(const level_memory& m, const RECT& r) {
  // A rectangle says nothing about the slices of a volume, so a level deeper than one slice never
  // counts as covered. The rectangle may be larger than the level.
  return r.left <= 0 && r.top <= 0 && r.right >= static_cast<LONG>(m.width) && r.bottom >= static_cast<LONG>(m.height) &&
         m.depth <= 1;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would end up with right below left. Ranges 0 to 100 and 200 to 300
  // give left 200 and right 100, and right is then raised to 200, an empty rectangle that the
  // fills pass over.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// call_name indexes this table with the value of the enum `call`, so the order here must match the
// enum's. The assertion below compares the counts alone; two names in swapped places would still
// compile and would mislabel the log.
const char* call_names[] = {
    "GetDirect3D", "GetDeviceCaps", "TestCooperativeLevel", "Reset", "Present", "GetBackBuffer", "BeginScene",
    "EndScene", "Clear", "CreateTexture", "CreateVolumeTexture", "CreateCubeTexture", "CreateVertexBuffer",
    "CreateIndexBuffer", "CreateRenderTarget", "CreateDepthStencilSurface", "UpdateTexture",
    "CreateVertexDeclaration", "CreateVertexShader", "CreatePixelShader", "SetRenderTarget", "GetRenderTarget",
    "SetDepthStencilSurface", "GetDepthStencilSurface", "SetViewport", "GetViewport", "SetScissorRect",
    "GetScissorRect", "SetRenderState", "GetRenderState", "SetSamplerState", "GetSamplerState", "SetTexture",
    "GetTexture", "SetVertexDeclaration", "GetVertexDeclaration", "SetStreamSource", "GetStreamSource",
    "SetIndices", "GetIndices", "SetVertexShader", "GetVertexShader", "SetPixelShader", "GetPixelShader",
    "SetVertexShaderConstantF", "SetPixelShaderConstantF", "DrawPrimitive", "DrawIndexedPrimitive",
    "DrawPrimitiveUP", "LockRect", "UnlockRect", "AddDirtyRect", "GetSurfaceLevel", "GetCubeMapSurface",
    "LockBox", "UnlockBox", "Lock", "Unlock", "D3DPERF_BeginEvent", "D3DPERF_EndEvent",
};
static_assert(sizeof(call_names) / sizeof(call_names[0]) == call_kinds, "a name for every call");

// Takes the caller's reference on an object a getter hands out. An empty slot is no error for
// these getters: they return null with D3D_OK, and there is nothing to count.
template <class T>
void add_ref_out(T* object) {
  if (object) object->add_ref();
}

// A resource too large for memory is refused as the run time refuses it.
template <class T, class... Args>
T* make_object(Args&&... args) {
  // Only a failed allocation is caught, whether of the object or of the memory its constructor
  // asks for. The Create calls store the null in `*out` and turn it into D3DERR_OUTOFVIDEOMEMORY.
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace {

// Appends the digits of a value in a base, at least `width` of them with
// `pad` before.
char* put_unsigned(char* out, char* end, uint32_t value, uint32_t base, int width, char pad) {
  // Digits are produced lowest first and then written out in reverse. Sixteen places are plenty
  // for the bases in use: a 32-bit value has at most ten decimal or eight hexadecimal digits.
  char digits[16];
  int n = 0;
  // The loop runs at least once, so zero prints as "0" and not as nothing.
  do {
    const uint32_t d = value % base;
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    value /= base;
  } while (value != 0);
  // 0x2a with width 8 and pad '0' has two digits, so six zeroes go first: 0000002a. When the room
  // runs out the text is cut at `end`, never written past it.
  for (int i = n; i < width && out < end; ++i) *out++ = pad;
  while (n > 0 && out < end) *out++ = digits[--n];
  return out;
}

}  // namespace

namespace {

// Reads the conversion at `f` (just after its '%'): its pad, width and
// letter; answers the letter's position.
const char* conversion(const char* f, char* pad, int* width) {
  *pad = ' ';
  // For "08x" the pad becomes '0', the width 8, and the answer points at 'x'. A leading zero is
  // always taken as the pad, so it must be read before the width.
  if (*f == '0') {
    *pad = '0';
    ++f;
  }
  *width = 0;
  while (*f >= '0' && *f <= '9') *width = *width * 10 + (*f++ - '0');
  // May point at the terminator when the format stops after a '%'. Callers have to look at the
  // character before they step on.
  return f;
}

}  // namespace

// The conversions the device's log uses, written without the C library's
// formatter: every call of a frame that is read passes through here.
void format_call_words(char* out, size_t size, const d3d9_call_words& call) {
  // With no room at all there is not even space for the terminator. Any other size gets a
  // terminated text, cut where it does not fit.
  if (size == 0) return;
  char* p = out;
  // The last byte is held back, so the terminator has a place however full the buffer gets.
  char* const end = out + size - 1;
  // Counts the words used so far. Each conversion takes one, in order, apart from "%%", which
  // prints a percent sign and takes none. format_call_args must count in the same way or the words
  // would slip against the format.
  size_t next = 0;
  for (const char* f = call.format; *f != '\0' && p < end; ++f) {
    if (*f != '%') {
      *p++ = *f;
      continue;
    }
    char pad;
    int width;
    // Moves `f` to the conversion's letter; the loop's own step then passes over it.
    f = conversion(f + 1, &pad, &width);
    if (*f == '%') {
      *p++ = '%';
      continue;
    }
    if (next == d3d9_call_words::most_words) break;
    const size_t at = next++;
    const d3d9_call_words::word& w = call.words[at];
    switch (*f) {
      case 'u':
        p = put_unsigned(p, end, w.u, 10, width, pad);
        break;
      case 'x':
        p = put_unsigned(p, end, w.u, 16, width, pad);
        break;
      case 'd': {
        const int32_t v = static_cast<int32_t>(w.u);
        if (v < 0 && p < end) *p++ = '-';
        // Subtracting from 0u gives the magnitude in unsigned arithmetic, which also holds for the
        // lowest value: 0x80000000 prints as -2147483648, where negating the signed number would
        // overflow.
        p = put_unsigned(p, end, v < 0 ? 0u - w.u : w.u, 10, width, pad);
        break;
      }
      case 's': {
        // One word of a call may have its characters held in the call itself, and `text_at` says
        // which. The other strings are read through the pointer, which must still be valid when
        // the text is made. A null string prints nothing.
        const char* t = at == call.text_at ? call.text.c_str() : static_cast<const char*>(w.p);
        for (; t != nullptr && *t != '\0' && p < end; ++t) *p++ = *t;
        break;
      }
      case 'p': {
        char buffer[16];
        for (const char* t = pointer_text(w.p, buffer); *t != '\0' && p < end; ++t) *p++ = *t;
        break;
      }
      case 'g': {
        // Here 1.0 prints as "1" through put_unsigned, while 0.5 goes to snprintf. Negative zero
        // goes there too: it equals a whole number, but %g shows its sign as "-0".
        const double v = w.g;
        // Whole numbers below a million (depths, viewport bounds) print as
        // %g prints them; anything else goes to the C library.
        if (v == static_cast<double>(static_cast<int32_t>(v)) && v > -1e6 && v < 1e6 && !(v == 0.0 && std::signbit(v))) {
          const int32_t whole = static_cast<int32_t>(v);
          if (whole < 0 && p < end) *p++ = '-';
          p = put_unsigned(p, end, whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole), 10, 0,
                           ' ');
          break;
        }
        // %g prints at most six significant digits, so the longest results, such as -1.23457e-308,
        // fit easily.
        char number[32];
        std::snprintf(number, sizeof number, "%g", v);
        for (const char* t = number; *t != '\0' && p < end; ++t) *p++ = *t;
        break;
      }
      default:
        // Nothing the log writes; stop rather than read a word of an
        // unknown kind.
        *p = '\0';
        return;
    }
    if (*f == '\0') break;
  }
  *p = '\0';
}

// At once, from printf-style arguments: the words are taken as each
// conversion names its kind.
void format_call_args(char* out, size_t size, const char* format, va_list list) {
  // Works in two passes over the same format: this loop collects the arguments by kind, then
  // format_call_words writes the text. Strings are not copied, which is enough because the text is
  // finished before the caller's arguments go away.
  d3d9_call_words call{};
  call.format = format;
  call.text_at = d3d9_call_words::no_text;
  size_t next = 0;
  bool known = true;
  // Stops once all word slots are filled. format_call_words ends its text at the same count, so no
  // unset slot is printed.
  for (const char* f = format; known && *f != '\0' && next < d3d9_call_words::most_words; ++f) {
    if (*f != '%') continue;
    char pad;
    int width;
    f = conversion(f + 1, &pad, &width);
    if (*f == '%') continue;  // takes no word
    d3d9_call_words::word& w = call.words[next];
    switch (*f) {
      case 'u':
      case 'x':
        // The type named here must match what the caller passed, as va_arg has no way to check.
        // Small integers arrive widened to int and floats widened to double, hence the types in
        // these cases.
        w.u = va_arg(list, unsigned);
        break;
      case 'd':
        w.u = static_cast<uint32_t>(va_arg(list, int));
        break;
      case 's':
        w.p = va_arg(list, const char*);
        break;
      case 'p':
        w.p = va_arg(list, const void*);
        break;
      case 'g':
        w.g = va_arg(list, double);
        break;
      default:
        // Anything else (the format's end too) ends the formatting there.
        known = false;
        // The loop still steps `f` here, perhaps beyond the terminator. That does no harm, since
        // `known` is tested before `*f` is read.
        continue;
    }
    ++next;
  }
  format_call_words(out, size, call);
}

// The text of one call is cut at 191 characters.
std::string call_words_text(const d3d9_call_words& call) {
  char text[192];
  format_call_words(text, sizeof text, call);
  return text;
}

void write_out_calls(d3d9_frame_log& frame) {
  // The text log is made from the word log on demand. It picks up where it stopped, so asking
  // twice for the same frame adds nothing the second time. This depends on entry i of `calls`
  // belonging to entry i of `words`, and so both lists must be emptied together, as Present does.
  if (frame.calls.size() >= frame.words.size()) return;
  frame.calls.reserve(frame.words.size());
  for (size_t i = frame.calls.size(); i < frame.words.size(); ++i)
    frame.calls.push_back(d3d9_call{frame.words[i].name, call_words_text(frame.words[i])});
}

// Carries out a clear that was only noted. `fill_size` holds 0 when nothing is pending,
// fill_zeroes for a level still to be zeroed, or else the byte size of the pixel in `fill_pixel`.
// Code that reads or partly writes `bytes` must call this first, or it works on old contents.
void touch(level_memory& m) {
  if (m.fill_size == 0) return;
  if (m.fill_size == fill_zeroes) {
    m.fill_size = 0;
    if (!m.bytes.empty()) std::memset(m.bytes.data(), 0, m.bytes.size());
    return;
  }
  const uint32_t bytes = m.fill_size;
  // Reset before the fill, because fill calls touch on the same level. With the size still set the
  // two would call each other without end.
  m.fill_size = 0;
  fill(m, RECT{0, 0, static_cast<LONG>(m.width), static_cast<LONG>(m.height)}, m.fill_pixel, bytes);
}

// Notes a clear of the whole level in place of writing it, so a target cleared again before anyone
// reads it costs almost nothing. It replaces a clear still pending and makes the present bytes
// void, so it may be used only when every pixel of the level is meant to change.
void fill_later(level_memory& m, const uint8_t* pixel, uint32_t bytes) {
  // A size of 0 means no clear, and a pixel larger than the buffer cannot be kept, so either
  // leaves the level as it was.
  if (bytes == 0 || bytes > sizeof m.fill_pixel) return;
  std::memcpy(m.fill_pixel, pixel, bytes);
  m.fill_size = bytes;
}

// FNV-1a taken a pixel at a time; only frames a test reads are hashed.
uint64_t pixels_hash(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  const uint32_t* p = pixels.data();
  for (size_t i = 0, n = pixels.size(); i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

const char* call_name(call c) { return call_names[static_cast<size_t>(c)]; }

// A frame that never presents stops growing its log here; counts go on.
constexpr size_t frame_log_limit = 1u << 20;

control_state& control() {
  // Made on first use and never deleted, so it is still there for devices that are released while
  // the program shuts down, after other statics are gone.
  static control_state* s = new control_state;
  return *s;
}

// Callers must use the returned pointer and not the buffer: for null the answer is a literal and
// the buffer stays unwritten. On a 64-bit system only the low 32 bits are shown.
const char* pointer_text(const void* p, char (&buffer)[16]) {
  if (!p) return "null";
  const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  static constexpr char hex[] = "0123456789abcdef";
  buffer[0] = '0';
  buffer[1] = 'x';
  // Always eight digits, from the top four bits down: the shifts run 28, 24 and so on to 0. With
  // "0x" and the terminator that is 11 of the 16 bytes.
  for (int i = 0; i < 8; ++i) buffer[2 + i] = hex[(value >> (28 - 4 * i)) & 0xF];
  buffer[10] = '\0';
  return buffer;
}

// ---------------------------------------------------------------- the log

bool device_impl::on_device_thread() const {
  // A device made with D3DCREATE_MULTITHREADED may be called from any thread. Without that flag
  // only the thread that created it counts as right.
  return (behavior_ & D3DCREATE_MULTITHREADED) != 0 || platform::host_thread_id() == thread_;
}

void clear_current_counts(control_state& s) {
  for (auto& n : s.current_counts) n.store(0, std::memory_order_relaxed);
}

// The counted calls come here before they check their arguments, so refused calls are counted too.
// The answer says whether the log is on, which lets callers skip building the log line when it is
// off.
bool device_impl::note(call c) {
  control_state& s = control();
  if (c != call::D3DPERF_BeginEvent && c != call::D3DPERF_EndEvent)  // markers are no device calls
    s.total_calls.fetch_add(1, std::memory_order_relaxed);
  s.current_counts[static_cast<size_t>(c)].fetch_add(1, std::memory_order_relaxed);
  // A call from the wrong thread is recorded by name and then carried on as usual. This may well
  // be a second thread at work beside the first, so the list is changed under the lock.
  if (!on_device_thread()) {
    std::lock_guard<std::mutex> guard(s.lock);
    s.current.violations.push_back(call_name(c));
  }
  return s.logging.load(std::memory_order_relaxed);
}

// Answers null once the frame's log is full, so callers must check. It takes no lock itself,
// although Present swaps the same log under `s.lock`.
d3d9_call_words* device_impl::start_log(control_state& s, call c, const char* format) {
  std::vector<d3d9_call_words>& words = s.current.words;
  if (words.size() >= frame_log_limit) return nullptr;
  // The pointer handed back leads into the vector and holds only until the next entry is added,
  // since growth may move them all.
  d3d9_call_words& w = words.emplace_back();
  w.name = call_name(c);
  w.format = format;
  w.text_at = d3d9_call_words::no_text;
  return &w;
}

// The registry is how Reset finds objects that still live in video memory. An object must be
// withdrawn before it dies, or Reset would read freed memory as it walks the set.
void device_impl::enrol(object_core* object) {
  std::lock_guard<std::mutex> guard(registry_lock_);
  registry_.insert(object);
}

void device_impl::withdraw(object_core* object) {
  std::lock_guard<std::mutex> guard(registry_lock_);
  registry_.erase(object);
}

// ---------------------------------------------------------------- lifecycle

device_impl::device_impl(IDirect3D9* parent, HWND window, DWORD behavior, const D3DPRESENT_PARAMETERS& parameters)
    : parent_(parent), window_(window), behavior_(behavior), thread_(platform::host_thread_id()),
      parameters_(parameters) {
  // The device keeps its parent alive; the destructor gives this reference back as its last act.
  parent_->AddRef();
  ++live_objects;
  // The slots must be null before set_defaults runs. Later rebind unbinds whatever a slot held,
  // and stray values there would be taken for objects.
  std::memset(textures_, 0, sizeof textures_);
  std::memset(streams_, 0, sizeof streams_);
  std::memset(stream_offsets_, 0, sizeof stream_offsets_);
  std::memset(stream_strides_, 0, sizeof stream_strides_);
  std::memset(targets_, 0, sizeof targets_);
  indices_ = nullptr;
  declaration_ = nullptr;
  vertex_shader_ = nullptr;
  pixel_shader_ = nullptr;
  depth_ = nullptr;
  // This order matters: set_defaults points target 0 and the depth slot at these surfaces, and
  // takes the viewport from the size worked out here.
  make_implicit_surfaces();
  set_defaults();
}

device_impl::~device_impl() {
  // Bound objects are let go while the implicit surfaces still exist, because some slots may point
  // at those surfaces.
  release_bindings();
  targets_[0] = nullptr;
  depth_ = nullptr;
  free_implicit_surfaces();
  {
    control_state& s = control();
    std::lock_guard<std::mutex> guard(s.lock);
    s.devices.erase(std::remove(s.devices.begin(), s.devices.end(), this), s.devices.end());
    // When the current device goes, the one added last among the rest takes its place, or none.
    s.device = s.devices.empty() ? nullptr : s.devices.back();
  }
  --live_objects;
  parent_->Release();
}

ULONG device_impl::AddRef() { return ++refs_; }

ULONG device_impl::Release() {
  ULONG left = refs_.load() ? --refs_ : 0;
  if (left == 0) delete this;
  // Uses only the local count, as the device itself may be gone by now.
  platform::call_log_record("d3d9", "IDirect3DDevice9::Release", std::to_string(left));
  return left;
}

// Gives back a reference like Release but leaves no line in the call log. At a count of zero it
// does nothing.
void device_impl::drop() {
  if (refs_.load() && --refs_ == 0) delete this;
}

void device_impl::make_implicit_surfaces() {
  // A reference, so the sizes and format filled in below stay in `parameters_`. write_back reports
  // them to the program and set_defaults sizes the viewport from them.
  D3DPRESENT_PARAMETERS& p = parameters_;
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    // Windowed with no size: the window's client area, as the run time does.
    RECT client{0, 0, 0, 0};
    if (window_) GetClientRect(window_, &client);
    // Each side is filled in separately and is at least 1, so a missing or empty window still
    // gives a surface with a pixel in it.
    if (p.BackBufferWidth == 0) p.BackBufferWidth = std::max<LONG>(client.right - client.left, 1);
    if (p.BackBufferHeight == 0) p.BackBufferHeight = std::max<LONG>(client.bottom - client.top, 1);
  }
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  // One back buffer is made whatever the count says, and GetBackBuffer accepts index 0 alone.
  back_buffer_ = new surface_impl(this, surface_impl::owner::implicit, p.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                  p.BackBufferWidth, p.BackBufferHeight, false);
  // The depth buffer takes the back buffer's final size, so it has to come after the sizes are
  // settled.
  if (p.EnableAutoDepthStencil)
    auto_depth_ = new surface_impl(this, surface_impl::owner::implicit, p.AutoDepthStencilFormat,
                                   D3DUSAGE_DEPTHSTENCIL, p.BackBufferWidth, p.BackBufferHeight, false);
}

// Tells the program what was chosen where it left a field at zero or unknown. The other fields
// were taken as given.
void device_impl::write_back(D3DPRESENT_PARAMETERS* p) const {
  p->BackBufferWidth = parameters_.BackBufferWidth;
  p->BackBufferHeight = parameters_.BackBufferHeight;
  p->BackBufferFormat = parameters_.BackBufferFormat;
  p->BackBufferCount = parameters_.BackBufferCount;
}

// No slot may still point at these surfaces when this runs. Reset and the destructor both empty
// the bindings first.
void device_impl::free_implicit_surfaces() {
  if (back_buffer_) back_buffer_->free_implicit();
  if (auto_depth_) auto_depth_->free_implicit();
  back_buffer_ = nullptr;
  auto_depth_ = nullptr;
}

// Binds the new object before letting go of the old one. When both are the same object, the other
// order could drop its last reference and leave the slot pointing at freed memory. The slot
// already holds the new value when the old object is unbound.
template <class T>
void device_impl::rebind(T*& slot, T* value) {
  if (value) value->bind();
  T* old = slot;
  slot = value;
  if (old) old->unbind();
}

std::vector<uint32_t> read_pixels(surface_impl* surface) {
  std::vector<uint32_t> pixels;
  read_pixels_into(surface, pixels);
  return pixels;
}

// Fills the caller's vector and reuses its memory. A null surface or a format other than the two
// 32-bit colour ones gives an empty result, not an error.
void read_pixels_into(surface_impl* surface, std::vector<uint32_t>& pixels) {
  pixels.clear();
  if (!surface) return;
  D3DFORMAT f = surface->format();
  if (f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8) return;
  level_memory& m = surface->memory();
  // A pending clear must be in memory before it is copied.
  touch(m);
  pixels.resize(static_cast<size_t>(m.width) * m.height);
  // Copies row by row because the level's rows may be padded. The result is packed, with pixel (x,
  // y) at y * width + x.
  for (uint32_t y = 0; y < m.height; ++y)
    std::memcpy(pixels.data() + static_cast<size_t>(y) * m.width, m.bytes.data() + static_cast<size_t>(y) * m.pitch,
                static_cast<size_t>(m.width) * 4);
  if (f == D3DFMT_X8R8G8B8)
    for (uint32_t& p : pixels) p |= 0xFF000000u;  // no alpha kept: shown opaque
}

void device_impl::release_bindings() {
  // The type is spelled out because nullptr alone does not let the compiler settle on T.
  for (auto& t : textures_) rebind<texture_core>(t, nullptr);
  for (auto& s : streams_) rebind<vertex_buffer_impl>(s, nullptr);
  rebind<index_buffer_impl>(indices_, nullptr);
  rebind<declaration_impl>(declaration_, nullptr);
  rebind<vertex_shader_impl>(vertex_shader_, nullptr);
  rebind<pixel_shader_impl>(pixel_shader_, nullptr);
  for (auto& t : targets_) rebind<surface_impl>(t, nullptr);
  rebind<surface_impl>(depth_, nullptr);
}

// Writes target 0 and the depth slot directly, without rebind, so nothing else may be bound there
// by then. The constructor and Reset both see to that, and both make the implicit surfaces first.
void device_impl::set_defaults() {
  bool auto_depth = parameters_.EnableAutoDepthStencil != 0;
  for (uint32_t i = 0; i < 256; ++i) render_states_[i] = default_render_state(i, auto_depth);
  for (auto& sampler : sampler_states_)
    for (uint32_t t = 0; t < 14; ++t) sampler[t] = default_sampler_state(t);
  std::memset(stream_offsets_, 0, sizeof stream_offsets_);
  std::memset(stream_strides_, 0, sizeof stream_strides_);
  std::memset(vs_constants_, 0, sizeof vs_constants_);
  std::memset(ps_constants_, 0, sizeof ps_constants_);
  // These are shared copies of the constants. They must go whenever the constants change, or later
  // snapshots would show the old values.
  vs_image_.reset();
  ps_image_.reset();
  targets_[0] = back_buffer_;  // implicit: not a binding reference
  depth_ = auto_depth_;
  viewport_ = D3DVIEWPORT9{0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight, 0.0f, 1.0f};
  scissor_ = RECT{0, 0, static_cast<LONG>(parameters_.BackBufferWidth),
                  static_cast<LONG>(parameters_.BackBufferHeight)};
  in_scene_ = false;
  // The defaults become the starting point for state changes, so the first draw does not list all
  // of them as new.
  frame_start_states(this);
}

void frame_start_states(device_impl* d) {
  // Sets the baseline that snapshot compares against. The list of states set and its flags are
  // emptied together: a flag left standing would keep its state off the list, and its changes
  // would be missed.
  std::memcpy(d->states_at_draw_, d->render_states_, sizeof d->states_at_draw_);
  d->states_set_.clear();
  std::memset(d->state_set_flag_, 0, sizeof d->state_set_flag_);
}

HRESULT device_impl::GetDirect3D(IDirect3D9** out) {
  if (note(call::GetDirect3D)) log(call::GetDirect3D, "%s", "");
  if (!out) return D3DERR_INVALIDCALL;
  parent_->AddRef();
  *out = parent_;
  return D3D_OK;
}

HRESULT device_impl::GetDeviceCaps(D3DCAPS9* caps) {
  if (note(call::GetDeviceCaps)) log(call::GetDeviceCaps, "%s", "");
  // Capabilities not named below read as zero. Several limits are the ones the device enforces
  // itself: 4096 for textures, 256 for volumes, 16 streams, 256 vertex constants and 4 targets.
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = D3DCAPS9{};
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = 0;
  caps->MaxTextureWidth = 4096;
  caps->MaxTextureHeight = 4096;
  caps->MaxVolumeExtent = 256;
  caps->MaxAnisotropy = 16;
  caps->MaxSimultaneousTextures = 8;
  caps->MaxStreams = 16;
  caps->MaxPrimitiveCount = 0xFFFFF;
  caps->MaxVertexIndex = 0xFFFFFF;
  caps->VertexShaderVersion = d3d9_blob::vertex_version;
  caps->MaxVertexShaderConst = 256;
  caps->PixelShaderVersion = d3d9_blob::pixel_version;
  caps->NumSimultaneousRTs = 4;
  return D3D_OK;
}

HRESULT device_impl::TestCooperativeLevel() {
  if (note(call::TestCooperativeLevel)) log(call::TestCooperativeLevel, "%s", "");
  // A lost device answers "lost" `lost_answers_` times and then "not reset" until Reset succeeds.
  // With a count of 2 the calls return lost, lost, not reset, not reset.
  if (!lost_) return D3D_OK;
  if (lost_answers_ > 0) {
    --lost_answers_;
    return D3DERR_DEVICELOST;
  }
  return D3DERR_DEVICENOTRESET;
}

HRESULT device_impl::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (note(call::Reset)) log(call::Reset, "%s", parameters ? "parameters" : "null");
  HRESULT result = D3D_OK;
  // The null test comes first, as the rest reads through the pointer. Zero sizes pass and are
  // filled in later from the window.
  if (!parameters || !back_buffer_format(parameters->BackBufferFormat == D3DFMT_UNKNOWN
                                             ? D3DFMT_X8R8G8B8
                                             : parameters->BackBufferFormat) ||
      (parameters->EnableAutoDepthStencil && !surface_depth_format(parameters->AutoDepthStencilFormat)) ||
      parameters->BackBufferWidth > 8192 || parameters->BackBufferHeight > 8192)
    result = D3DERR_INVALIDCALL;
  else if (lost_ && lost_answers_ > 0)
    result = D3DERR_DEVICELOST;  // not yet back: the program waits for "not reset"
  if (result == D3D_OK) {
    // Whatever the program still holds in video memory would not survive.
    if ((back_buffer_ && back_buffer_->held()) || (auto_depth_ && auto_depth_->held())) result = D3DERR_INVALIDCALL;
    // The lock ends with this block, before the bindings are released. withdraw takes the same
    // lock, and a std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> guard(registry_lock_);
    for (object_core* o : registry_)
      if (o->pooled() && o->pool() == D3DPOOL_DEFAULT && o->held() > 0) result = D3DERR_INVALIDCALL;
  }
  if (result == D3D_OK) {
    // From here on nothing is refused. The order is fixed: empty the slots, free the old surfaces,
    // take the new parameters, build the new surfaces, report their sizes, and then set the
    // defaults that point at them.
    release_bindings();
    targets_[0] = nullptr;
    depth_ = nullptr;
    free_implicit_surfaces();
    parameters_ = *parameters;
    make_implicit_surfaces();
    write_back(parameters);
    set_defaults();
    lost_ = false;
    lost_answers_ = 0;
  }
  char text[24];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
  platform::call_log_record("d3d9", "IDirect3DDevice9::Reset", text);
  return result;
}

HRESULT device_impl::Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) {
  if (note(call::Present)) log(call::Present, "%s", "");
  // Inside a scene the call is refused before the frame ends, so the log and the counts go on
  // growing in the same frame.
  if (in_scene_) return D3DERR_INVALIDCALL;
  control_state& s = control();
  int open = open_events_of_this_thread();
  std::lock_guard<std::mutex> guard(s.lock);
  // A loss asked for from outside takes effect at the next present of the current device. Other
  // devices leave the request standing.
  if (s.lose_pending && s.device == this) {
    s.lose_pending = false;
    lost_ = true;
    lost_answers_ = s.lose_answers;
  }
  // The frame ends here whether or not it reaches the screen.
  s.current.open_events_at_present = open;
  // The frame before last lends its memory to the next: the next frame is
  // much like this one.
  std::swap(s.last, s.current);
  // Clearing a vector keeps its memory, which is the point of the swap above. `calls` and `words`
  // must both be emptied, since write_out_calls matches them by index.
  s.current.calls.clear();
  s.current.words.clear();
  s.current.draws.clear();
  s.current.violations.clear();
  s.current.open_events_at_present = 0;
  // exchange reads and zeroes in one step, so a call counted on another thread at this moment
  // lands in one frame or the other and is not lost.
  for (size_t i = 0; i < call_kinds; ++i) s.last_counts[i] = s.current_counts[i].exchange(0, std::memory_order_relaxed);
  frame_start_states(this);
  // The log of the frame has been closed, but a lost device keeps no picture and does not raise
  // the present number.
  if (lost_) return D3DERR_DEVICELOST;
  ++s.presents;
  // The oldest of four kept frames lends its memory to the newest.
  d3d9_presented_frame frame{};
  // At most four pictures are kept. After present 5 the list holds 2, 3, 4 and 5, and the pixel
  // memory of 1 is used again for 5.
  if (s.presented.size() == 4) {
    frame = std::move(s.presented.front());
    s.presented.erase(s.presented.begin());
  }
  frame.number = s.presents;
  level_memory& m = back_buffer_->memory();
  frame.width = m.width;
  frame.height = m.height;
  const D3DFORMAT back_format = back_buffer_->format();
  // A whole-level clear still pending means nothing was drawn or read since, so one pixel
  // describes the picture. It is left pending here, without touch.
  frame.uniform = m.fill_size == 4 && (back_format == D3DFMT_A8R8G8B8 || back_format == D3DFMT_X8R8G8B8);
  if (frame.uniform) {
    // One cleared colour: the pixels are made only if the frame is read.
    std::memcpy(&frame.uniform_pixel, m.fill_pixel, 4);
    if (back_format == D3DFMT_X8R8G8B8) frame.uniform_pixel |= 0xFF000000u;  // shown opaque
    frame.pixels.clear();
  } else {
    read_pixels_into(back_buffer_, frame.pixels);
  }
  frame.hash = 0;  // taken when the frames are read (d3d9_control_presented)
  s.presented.push_back(std::move(frame));
  return D3D_OK;
}

HRESULT device_impl::GetBackBuffer(UINT swap_chain, UINT index, DWORD type, IDirect3DSurface9** out) {
  if (note(call::GetBackBuffer)) log(call::GetBackBuffer, "%u, %u, %u", swap_chain, index, type);
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // There is one swap chain with one buffer and no stereo, so anything but zeroes is refused.
  if (swap_chain != 0 || index != 0 || type != 0 || !back_buffer_) return D3DERR_INVALIDCALL;
  back_buffer_->add_ref();
  *out = back_buffer_;
  return D3D_OK;
}

HRESULT device_impl::BeginScene() {
  if (note(call::BeginScene)) log(call::BeginScene, "%s", "");
  // Scenes do not nest. Present is refused until EndScene clears the flag.
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  return D3D_OK;
}

HRESULT device_impl::EndScene() {
  if (note(call::EndScene)) log(call::EndScene, "%s", "");
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  return D3D_OK;
}

HRESULT device_impl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                           DWORD stencil) {
  if (note(call::Clear)) log(call::Clear, "%u, 0x%x, 0x%08x, %g, %u", count, flags, colour, z, stencil);
  if (count > 0 && !rects) return D3DERR_INVALIDCALL;
  bool depth = (flags & D3DCLEAR_ZBUFFER) != 0, stencil_on = (flags & D3DCLEAR_STENCIL) != 0;
  // All refusals come before the first write, so a failed Clear changes no target.
  if ((depth || stencil_on) && !depth_) return D3DERR_INVALIDCALL;
  if (stencil_on && !has_stencil(depth_->format())) return D3DERR_INVALIDCALL;
  // The viewport, the scissor when it is on, and each rectangle are cut against one another. A
  // viewport of 800 by 600, a scissor from 100 to 200 both ways and a rectangle from 150 to 400
  // leave 150 to 200.
  RECT area{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
            static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
  if (render_states_[D3DRS_SCISSORTESTENABLE]) area = intersect(area, scissor_);
  std::vector<RECT> parts;
  if (count == 0) {
    parts.push_back(area);
  } else {
    for (DWORD i = 0; i < count; ++i)
      parts.push_back(intersect(area, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}));
  }
  if (flags & D3DCLEAR_TARGET) {
    // Clears all bound targets, each packed in its own format. The rectangles come from one shared
    // area, and the fill cuts them to each target's size.
    for (surface_impl* target : targets_) {
      if (!target) continue;
      uint8_t pixel[16];
      uint32_t bytes = pack_colour(target->format(), colour, pixel);
      if (bytes == 0) continue;
      // One rectangle over the whole level is only noted. Several rectangles are written at once
      // even if together they cover it, because no check is made for that.
      if (parts.size() == 1 && covers(target->memory(), parts[0])) {
        fill_later(target->memory(), pixel, bytes);
        continue;
      }
      for (const RECT& r : parts) fill(target->memory(), r, pixel, bytes);
    }
  }
  if (depth || stencil_on) {
    level_memory& m = depth_->memory();
    uint32_t bytes = format_of(depth_->format()).bytes;
    uint32_t value, keep;
    depth_pattern(depth_->format(), depth, z, stencil_on, stencil, &value, &keep);
    // A clear is put off only if it replaces whole pixels. Depth alone on D24S8 has to keep the
    // stencil byte, so `keep` is 0xFF and the words are masked below.
    if (keep == 0 && (bytes == 4 || bytes == 2) && parts.size() == 1 && covers(m, parts[0])) {
      uint8_t pattern[4];
      std::memcpy(pattern, &value, 4);  // little-endian: the low bytes are the 16-bit word
      fill_later(m, pattern, bytes);
      return D3D_OK;
    }
    for (const RECT& part : parts) {
      LONG left, top, right, bottom;
      clip_to(m, part, &left, &top, &right, &bottom);
      // Two-byte formats take the low half of both patterns. For D16 `keep` is 0xFFFF0000, which
      // the cast turns into 0, so its rows still get the block fill.
      if (bytes == 4)
        fill_words<uint32_t>(m, left, top, right, bottom, value, keep);
      else
        fill_words<uint16_t>(m, left, top, right, bottom, static_cast<uint16_t>(value), static_cast<uint16_t>(keep));
    }
  }
  return D3D_OK;
}

// ---------------------------------------------------------------- resources

HRESULT device_impl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared) {
  if (note(call::CreateTexture))
    log(call::CreateTexture, "%u, %u, %u, 0x%x, %u, %d", width, height, levels, usage,
        static_cast<unsigned>(format), static_cast<int>(pool));
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  format_info info = format_of(format);
  bool target = (usage & D3DUSAGE_RENDERTARGET) != 0, depth = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
  if (shared || !info.known || width == 0 || height == 0 || width > 4096 || height > 4096 || pool < 0 || pool > 3)
    return D3DERR_INVALIDCALL;
  // Targets and depth textures live in video memory only; managed memory
  // is never dynamic; depth formats are depth-stencil textures only.
  if ((target || depth) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // The usage and the format must agree in both directions: a depth format without depth usage is
  // refused, and so is depth usage with a colour format.
  if (depth != info.depth || (target && depth) || (target && info.compressed)) return D3DERR_INVALIDCALL;
  if (readable_depth_format(format)) {
    // The list of allowed formats is shared control state and may be changed elsewhere, so it is
    // read under the lock.
    std::lock_guard<std::mutex> guard(control().lock);
    const auto& allowed = control().depth_formats;
    if (std::find(allowed.begin(), allowed.end(), format) == allowed.end()) return D3DERR_INVALIDCALL;
  }
  uint32_t full = full_chain(width, height);
  // Zero levels asks for the full chain down to the smallest size. Asking for more than that chain
  // has is an error and is not cut down.
  if (levels > full) return D3DERR_INVALIDCALL;
  if (levels == 0) levels = full;
  // Set after the range check, so a level count that is too high is refused even for a texture
  // that makes its own levels.
  if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = 1;  // the run time shows only the top level
  // Refused by its computed size before anything is allocated. `*out` is already null at this
  // point.
  if (resource_bytes(format, width, height, 1, levels, 1) > max_resource_bytes) return D3DERR_OUTOFVIDEOMEMORY;
  *out = make_object<texture_impl>(this, D3DRTYPE_TEXTURE, format, usage, pool, width, height, 1, levels, 1);
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out,
                                         HANDLE* shared) {
  if (note(call::CreateVolumeTexture))
    log(call::CreateVolumeTexture, "%u, %u, %u, %u, 0x%x, %u, %d", width, height, depth, levels, usage,
        static_cast<unsigned>(format), static_cast<int>(pool));
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  format_info info = format_of(format);
  // Volumes are limited to 256 a side, as GetDeviceCaps reports, and can be neither target nor
  // depth buffer.
  if (shared || !info.known || info.depth || width == 0 || height == 0 || depth == 0 || width > 256 ||
      height > 256 || depth > 256 || pool < 0 || pool > 3 ||
      (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
      ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    return D3DERR_INVALIDCALL;
  uint32_t full = full_chain(width, height, depth);
  if (levels > full) return D3DERR_INVALIDCALL;
  if (levels == 0) levels = full;
  if (resource_bytes(format, width, height, depth, levels, 1) > max_resource_bytes) return D3DERR_OUTOFVIDEOMEMORY;
  *out = make_object<volume_texture_impl>(this, D3DRTYPE_VOLUMETEXTURE, format, usage, pool, width, height, depth,
                                          levels, 1);
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DCubeTexture9** out, HANDLE* shared) {
  if (note(call::CreateCubeTexture))
    log(call::CreateCubeTexture, "%u, %u, 0x%x, %u, %d", edge, levels, usage, static_cast<unsigned>(format),
        static_cast<int>(pool));
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  format_info info = format_of(format);
  bool target = (usage & D3DUSAGE_RENDERTARGET) != 0;
  if (shared || !info.known || info.depth || edge == 0 || edge > 4096 || pool < 0 || pool > 3 ||
      (usage & D3DUSAGE_DEPTHSTENCIL) || (target && (pool != D3DPOOL_DEFAULT || info.compressed)) ||
      ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    return D3DERR_INVALIDCALL;
  uint32_t full = full_chain(edge, edge);
  if (levels > full) return D3DERR_INVALIDCALL;
  if (levels == 0) levels = full;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = 1;
  // The six faces count towards the size limit, so a cube reaches it sooner than a flat texture of
  // the same edge.
  if (resource_bytes(format, edge, edge, 1, levels, 6) > max_resource_bytes) return D3DERR_OUTOFVIDEOMEMORY;
  *out = make_object<cube_texture_impl>(this, D3DRTYPE_CUBETEXTURE, format, usage, pool, edge, edge, 1, levels, 6);
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9** out, HANDLE* shared) {
  if (note(call::CreateVertexBuffer))
    log(call::CreateVertexBuffer, "%u, 0x%x, 0x%x, %d", length, usage, fvf, static_cast<int>(pool));
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Dynamic buffers in managed memory are let through: the run time only
  // warns of them, unlike dynamic managed textures.
  if (shared || length == 0 || pool < 0 || pool > 3 || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    return D3DERR_INVALIDCALL;
  if (length > max_resource_bytes) return D3DERR_OUTOFVIDEOMEMORY;
  *out = make_object<vertex_buffer_impl>(this, length, usage, static_cast<D3DFORMAT>(100), fvf, pool);  // vertex data
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9** out, HANDLE* shared) {
  if (note(call::CreateIndexBuffer))
    log(call::CreateIndexBuffer, "%u, 0x%x, %u, %d", length, usage, static_cast<unsigned>(format),
        static_cast<int>(pool));
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The format must be one of the two index sizes. DrawIndexedPrimitive relies on this when it
  // takes everything that is not 32-bit as two bytes an index.
  if (shared || length == 0 || pool < 0 || pool > 3 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
      (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    return D3DERR_INVALIDCALL;
  if (length > max_resource_bytes) return D3DERR_OUTOFVIDEOMEMORY;
  *out = make_object<index_buffer_impl>(this, length, usage, format, 0, pool);
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                        DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) {
  if (note(call::CreateRenderTarget))
    log(call::CreateRenderTarget, "%u, %u, %u, %d, %u, %d", width, height, static_cast<unsigned>(format),
        static_cast<int>(multisample), quality, lockable);
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  format_info info = format_of(format);
  // The sample count is checked for range and then goes no further: neither it nor the quality is
  // handed to the surface.
  if (shared || !info.known || info.depth || info.compressed || width == 0 || height == 0 || width > 4096 ||
      height > 4096 || multisample > 16)
    return D3DERR_INVALIDCALL;
  *out = make_object<surface_impl>(this, surface_impl::owner::own, format, D3DUSAGE_RENDERTARGET, width, height,
                                   lockable != 0);
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL discard,
                                               IDirect3DSurface9** out, HANDLE* shared) {
  if (note(call::CreateDepthStencilSurface))
    log(call::CreateDepthStencilSurface, "%u, %u, %u, %d, %u, %d", width, height, static_cast<unsigned>(format),
        static_cast<int>(multisample), quality, discard);
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (shared || !surface_depth_format(format) || width == 0 || height == 0 || width > 4096 || height > 4096 ||
      multisample > 16)
    return D3DERR_INVALIDCALL;
  // For depth surfaces the format decides whether they can be locked. The program has no flag for
  // it, unlike in CreateRenderTarget.
  bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
  *out = make_object<surface_impl>(this, surface_impl::owner::own, format, D3DUSAGE_DEPTHSTENCIL, width, height,
                                   lockable);
  return *out ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT device_impl::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
  if (note(call::UpdateTexture)) {
    log(call::UpdateTexture, "%p, %p", source, dest);
  }
  texture_core* from = texture_of(source);
  texture_core* to = texture_of(dest);
  // From system memory to video memory, like to like.
  if (!from || !to || from->pool() != D3DPOOL_SYSTEMMEM || to->pool() != D3DPOOL_DEFAULT ||
      from->type() != to->type() || from->format() != to->format() || from->levels() < to->levels())
    return D3DERR_INVALIDCALL;
  // The source's extra top levels are skipped so the sizes meet.
  uint32_t skip = 0;
  // Looks for the source level that has the size of the target's top level. From 256 by 256 with
  // nine levels to 64 by 64 with seven, it skips two, and 2 + 7 fits the nine.
  while (skip < from->levels() && (from->level(0, skip).width != to->level(0, 0).width ||
                                   from->level(0, skip).height != to->level(0, 0).height ||
                                   from->level(0, skip).depth != to->level(0, 0).depth))
    ++skip;
  // Also catches the case where no level matched, as `skip` then equals the source's level count.
  if (skip + to->levels() > from->levels()) return D3DERR_INVALIDCALL;
  for (uint32_t f = 0; f < to->faces(); ++f)
    for (uint32_t l = 0; l < to->levels(); ++l) {
      level_memory& source = from->level(f, l + skip);
      level_memory& copy = to->level(f, l);
      // The bytes are copied together with the state of any pending clear, so neither side needs
      // touch first. A clear still pending on the target is replaced along with its old contents.
      copy.bytes = source.bytes;
      std::memcpy(copy.fill_pixel, source.fill_pixel, sizeof copy.fill_pixel);
      copy.fill_size = source.fill_size;
    }
  return D3D_OK;
}

HRESULT device_impl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
  if (note(call::CreateVertexDeclaration)) {
    log(call::CreateVertexDeclaration, "%p", elements);
  }
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!elements) return D3DERR_INVALIDCALL;
  std::vector<D3DVERTEXELEMENT9> copy;
  for (size_t i = 0;; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    // Looked for before the length limit is tested, so a declaration of the greatest length
    // followed by its end marker is accepted.
    if (e.Stream == 0xFF) {
      copy.push_back(e);
      break;
    }
    if (i == MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;  // no end marker within the limit
    // check_streams uses the stream number as an index without testing it again, so a number of 16
    // or more must never get into a declaration.
    if (e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Method > 6 || e.Usage > 13) return D3DERR_INVALIDCALL;
    copy.push_back(e);
  }
  *out = new declaration_impl(this, std::move(copy));
  return D3D_OK;
}

namespace {

template <class Impl, class Face>
HRESULT make_shader(device_impl* device, const DWORD* function, uint32_t kind, Face** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!function) return D3DERR_INVALIDCALL;
  // Inside a program set's extent the blob may run to its end; from anywhere
  // else no more than 64 KiB are read.
  d3d9_blob::parsed blob = d3d9_blob::parse(function, d3d9_blob::readable_words(function));
  // The high half of the version word tells the kinds apart, 0xFFFE for vertex shaders and 0xFFFF
  // for pixel shaders. A version of 0xFFFE0300 passes for the first and is refused for the second.
  if (!blob.ok || blob.version >> 16 != kind) return D3DERR_INVALIDCALL;
  auto info = std::make_shared<d3d9_shader_info>();
  info->version = blob.version;
  info->program_id = blob.program_id;
  info->native_parameters = std::move(blob.native_parameters);
  info->constants = std::move(blob.constants);
  *out = new Impl(device, std::vector<uint32_t>(function, function + blob.words), std::move(info));
  return D3D_OK;
}

}  // namespace

HRESULT device_impl::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
  if (note(call::CreateVertexShader)) {
    log(call::CreateVertexShader, "%p", function);
  }
  return make_shader<vertex_shader_impl>(this, function, 0xFFFEu, out);
}

HRESULT device_impl::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
  if (note(call::CreatePixelShader)) {
    log(call::CreatePixelShader, "%p", function);
  }
  return make_shader<pixel_shader_impl>(this, function, 0xFFFFu, out);
}

// ---------------------------------------------------------------- targets

HRESULT device_impl::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (note(call::SetRenderTarget)) {
    log(call::SetRenderTarget, "%u, %p", index, surface);
  }
  surface_impl* s = static_cast<surface_impl*>(surface);
  // Target 0 can never be unbound, because SetViewport reads its size without a null test. The
  // other three accept null. Usage and device are checked so that no plain or foreign surface gets
  // into a slot.
  if (index >= 4 || (index == 0 && !s) || (s && !(s->usage() & D3DUSAGE_RENDERTARGET)) ||
      (s && s->device() != this))
    return D3DERR_INVALIDCALL;
  rebind(targets_[index], s);  // the implicit surfaces take no binding reference
  if (index == 0) {
    // A new first target takes the viewport and scissor to its whole size.
    const level_memory& m = s->memory();
    // A program that wants a smaller viewport must set it after the target. Changes to targets 1
    // to 3 leave both alone.
    viewport_ = D3DVIEWPORT9{0, 0, m.width, m.height, 0.0f, 1.0f};
    scissor_ = RECT{0, 0, static_cast<LONG>(m.width), static_cast<LONG>(m.height)};
  }
  return D3D_OK;
}

HRESULT device_impl::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (note(call::GetRenderTarget)) log(call::GetRenderTarget, "%u", index);
  if (!out || index >= 4) return D3DERR_INVALIDCALL;
  *out = targets_[index];
  // An empty slot is an error here, with `*out` already null. The getters for textures, streams
  // and shaders answer D3D_OK instead.
  if (!targets_[index]) return D3DERR_NOTFOUND;
  targets_[index]->add_ref();
  return D3D_OK;
}

HRESULT device_impl::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  if (note(call::SetDepthStencilSurface)) {
    log(call::SetDepthStencilSurface, "%p", surface);
  }
  surface_impl* s = static_cast<surface_impl*>(surface);
  // Null is allowed and turns depth off. Clear then refuses depth and stencil flags until a
  // surface is set again.
  if (s && (!(s->usage() & D3DUSAGE_DEPTHSTENCIL) || s->device() != this)) return D3DERR_INVALIDCALL;
  rebind(depth_, s);
  return D3D_OK;
}

HRESULT device_impl::GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (note(call::GetDepthStencilSurface)) log(call::GetDepthStencilSurface, "%s", "");
  if (!out) return D3DERR_INVALIDCALL;
  *out = depth_;
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->add_ref();
  return D3D_OK;
}

HRESULT device_impl::SetViewport(const D3DVIEWPORT9* v) {
  if (note(call::SetViewport)) {
    if (v) log(call::SetViewport, "%u, %u, %u, %u, %g, %g", v->X, v->Y, v->Width, v->Height, v->MinZ, v->MaxZ);
    else log(call::SetViewport, "null");
  }
  if (!v) return D3DERR_INVALIDCALL;
  // The viewport must lie inside the first target.
  const level_memory& m = targets_[0]->memory();
  // Added in 64 bits, so a huge X plus a width cannot wrap round to a small number and pass. The
  // depth tests are written as "not inside" so that a NaN, for which every comparison is false, is
  // refused as well.
  if (static_cast<uint64_t>(v->X) + v->Width > m.width || static_cast<uint64_t>(v->Y) + v->Height > m.height ||
      !(v->MinZ >= 0.0f && v->MinZ <= 1.0f) || !(v->MaxZ >= 0.0f && v->MaxZ <= 1.0f))
    return D3DERR_INVALIDCALL;
  viewport_ = *v;
  return D3D_OK;
}

HRESULT device_impl::GetViewport(D3DVIEWPORT9* v) {
  if (note(call::GetViewport)) log(call::GetViewport, "%s", "");
  if (!v) return D3DERR_INVALIDCALL;
  *v = viewport_;
  return D3D_OK;
}

HRESULT device_impl::SetScissorRect(const RECT* r) {
  if (note(call::SetScissorRect)) {
    if (r) log(call::SetScissorRect, "%d, %d, %d, %d", r->left, r->top, r->right, r->bottom);
    else log(call::SetScissorRect, "null");
  }
  if (!r) return D3DERR_INVALIDCALL;
  // Taken as given, without comparing it to the target. Clear cuts it against the viewport, and
  // intersect makes a rectangle that lies outside empty.
  scissor_ = *r;
  return D3D_OK;
}

HRESULT device_impl::GetScissorRect(RECT* r) {
  if (note(call::GetScissorRect)) log(call::GetScissorRect, "%s", "");
  if (!r) return D3DERR_INVALIDCALL;
  *r = scissor_;
  return D3D_OK;
}

// ---------------------------------------------------------------- states

HRESULT device_impl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (note(call::SetRenderState)) log(call::SetRenderState, "%u, %u", static_cast<unsigned>(state), value);
  uint32_t i = static_cast<uint32_t>(state);
  // States are kept in the list below as single bytes, so an index of 256 or more would fit
  // neither the table nor the list.
  if (i >= 256) return D3DERR_INVALIDCALL;
  render_states_[i] = value;
  // The flag keeps a state from being listed twice, however often it is set between draws. Whether
  // it really changed is decided in snapshot, so a state set and then put back does not show as a
  // change.
  if (!state_set_flag_[i]) {
    state_set_flag_[i] = true;
    states_set_.push_back(static_cast<uint8_t>(i));
  }
  return D3D_OK;
}

HRESULT device_impl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (note(call::GetRenderState)) log(call::GetRenderState, "%u", static_cast<unsigned>(state));
  uint32_t i = static_cast<uint32_t>(state);
  if (i >= 256 || !value) return D3DERR_INVALIDCALL;
  *value = render_states_[i];
  return D3D_OK;
}

HRESULT device_impl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (note(call::SetSamplerState))
    log(call::SetSamplerState, "%u, %u, %u", sampler, static_cast<unsigned>(type), value);
  uint32_t t = static_cast<uint32_t>(type);
  // Sampler state types run from 1 to 13. Slot 0 of each sampler exists in the table but cannot be
  // reached from here.
  if (sampler >= 16 || t == 0 || t >= 14) return D3DERR_INVALIDCALL;
  sampler_states_[sampler][t] = value;
  return D3D_OK;
}

HRESULT device_impl::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (note(call::GetSamplerState)) log(call::GetSamplerState, "%u, %u", sampler, static_cast<unsigned>(type));
  uint32_t t = static_cast<uint32_t>(type);
  if (sampler >= 16 || t == 0 || t >= 14 || !value) return D3DERR_INVALIDCALL;
  *value = sampler_states_[sampler][t];
  return D3D_OK;
}

HRESULT device_impl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (note(call::SetTexture)) {
    log(call::SetTexture, "%u, %p", stage, texture);
  }
  texture_core* t = texture_of(texture);
  // Null unbinds the stage. A pointer that is not null but that texture_of does not know, or a
  // texture of another device, is refused and the old binding stays.
  if (stage >= 16 || (texture && (!t || t->device() != this))) return D3DERR_INVALIDCALL;
  rebind(textures_[stage], t);
  return D3D_OK;
}

HRESULT device_impl::GetTexture(DWORD stage, IDirect3DBaseTexture9** out) {
  if (note(call::GetTexture)) log(call::GetTexture, "%u", stage);
  if (!out || stage >= 16) return D3DERR_INVALIDCALL;
  *out = textures_[stage] ? textures_[stage]->face() : nullptr;
  add_ref_out(textures_[stage]);
  return D3D_OK;
}

// ---------------------------------------------------------------- geometry and shaders

HRESULT device_impl::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (note(call::SetVertexDeclaration)) {
    log(call::SetVertexDeclaration, "%p", declaration);
  }
  declaration_impl* d = static_cast<declaration_impl*>(declaration);
  if (d && d->device() != this) return D3DERR_INVALIDCALL;
  rebind(declaration_, d);
  return D3D_OK;
}

HRESULT device_impl::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
  if (note(call::GetVertexDeclaration)) log(call::GetVertexDeclaration, "%s", "");
  if (!out) return D3DERR_INVALIDCALL;
  *out = declaration_;
  add_ref_out(declaration_);
  return D3D_OK;
}

HRESULT device_impl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (note(call::SetStreamSource)) {
    log(call::SetStreamSource, "%u, %p, %u, %u", stream, buffer, offset, stride);
  }
  vertex_buffer_impl* b = static_cast<vertex_buffer_impl*>(buffer);
  if (stream >= 16 || (b && b->device() != this)) return D3DERR_INVALIDCALL;
  rebind(streams_[stream], b);
  // Stored even when the buffer is null, so an unbound stream can still carry an offset and a
  // stride.
  stream_offsets_[stream] = offset;
  stream_strides_[stream] = stride;
  return D3D_OK;
}

HRESULT device_impl::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) {
  if (note(call::GetStreamSource)) log(call::GetStreamSource, "%u", stream);
  if (!out || !offset || !stride || stream >= 16) return D3DERR_INVALIDCALL;
  *out = streams_[stream];
  add_ref_out(streams_[stream]);
  *offset = stream_offsets_[stream];
  *stride = stream_strides_[stream];
  return D3D_OK;
}

HRESULT device_impl::SetIndices(IDirect3DIndexBuffer9* indices) {
  if (note(call::SetIndices)) {
    log(call::SetIndices, "%p", indices);
  }
  index_buffer_impl* b = static_cast<index_buffer_impl*>(indices);
  if (b && b->device() != this) return D3DERR_INVALIDCALL;
  rebind(indices_, b);
  return D3D_OK;
}

HRESULT device_impl::GetIndices(IDirect3DIndexBuffer9** out) {
  if (note(call::GetIndices)) log(call::GetIndices, "%s", "");
  if (!out) return D3DERR_INVALIDCALL;
  *out = indices_;
  add_ref_out(indices_);
  return D3D_OK;
}

HRESULT device_impl::SetVertexShader(IDirect3DVertexShader9* shader) {
  if (note(call::SetVertexShader)) {
    log(call::SetVertexShader, "%p", shader);
  }
  vertex_shader_impl* s = static_cast<vertex_shader_impl*>(shader);
  if (s && s->device() != this) return D3DERR_INVALIDCALL;
  rebind(vertex_shader_, s);
  return D3D_OK;
}

HRESULT device_impl::GetVertexShader(IDirect3DVertexShader9** out) {
  if (note(call::GetVertexShader)) log(call::GetVertexShader, "%s", "");
  if (!out) return D3DERR_INVALIDCALL;
  *out = vertex_shader_;
  add_ref_out(vertex_shader_);
  return D3D_OK;
}

HRESULT device_impl::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (note(call::SetPixelShader)) {
    log(call::SetPixelShader, "%p", shader);
  }
  pixel_shader_impl* s = static_cast<pixel_shader_impl*>(shader);
  if (s && s->device() != this) return D3DERR_INVALIDCALL;
  rebind(pixel_shader_, s);
  return D3D_OK;
}

HRESULT device_impl::GetPixelShader(IDirect3DPixelShader9** out) {
  if (note(call::GetPixelShader)) log(call::GetPixelShader, "%s", "");
  if (!out) return D3DERR_INVALIDCALL;
  *out = pixel_shader_;
  add_ref_out(pixel_shader_);
  return D3D_OK;
}

HRESULT device_impl::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  if (note(call::SetVertexShaderConstantF)) log(call::SetVertexShaderConstantF, "%u, %u", start, count);
  // The start is tested first, so 256 - start cannot wrap below zero. A start of 250 takes up to 6
  // registers. Null data is accepted when the count is 0.
  if (start > 256 || count > 256 - start || (count && !data)) return D3DERR_INVALIDCALL;
  if (count) std::memcpy(vs_constants_ + start * 4, data, count * 4 * sizeof(float));
  // Drops the shared copy of the constants, and the next logged draw makes a new one. Snapshots
  // already taken keep theirs, since they share its ownership.
  if (count) vs_image_.reset();
  return D3D_OK;
}

HRESULT device_impl::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (note(call::SetPixelShaderConstantF)) log(call::SetPixelShaderConstantF, "%u, %u", start, count);
  // The same checks as for vertex constants, but with 224 registers of four floats.
  if (start > 224 || count > 224 - start || (count && !data)) return D3DERR_INVALIDCALL;
  if (count) std::memcpy(ps_constants_ + start * 4, data, count * 4 * sizeof(float));
  if (count) ps_image_.reset();
  return D3D_OK;
}

// ---------------------------------------------------------------- drawing

// Every stream the declaration reads holds the vertices the draw reaches.
HRESULT device_impl::check_streams(UINT first_vertex, UINT vertices) {
  if (!declaration_) return D3DERR_INVALIDCALL;
  for (const D3DVERTEXELEMENT9& e : declaration_->elements()) {
    if (e.Stream == 0xFF) break;
    vertex_buffer_impl* b = streams_[e.Stream];
    if (!b) return D3DERR_INVALIDCALL;
    // An empty draw still needs its streams bound, but it reads no data. Skipping here also keeps
    // `vertices - 1` below from wrapping.
    if (vertices == 0) continue;
    // Finds the end of this element in the last vertex, in 64 bits. With offset 0, first vertex
    // 10, 4 vertices, stride 32 and a 12-byte element at offset 12, it is 13 * 32 + 12 + 12 = 440.
    // A buffer of 440 bytes passes, though 14 whole strides would need 448.
    uint64_t end = static_cast<uint64_t>(stream_offsets_[e.Stream]) +
                   static_cast<uint64_t>(first_vertex + static_cast<uint64_t>(vertices) - 1) *
                       stream_strides_[e.Stream] +
                   e.Offset + element_bytes(e.Type);
    if (end > b->length()) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

namespace {

// One target row from every `step`-th pixel of a source row: the halving
// and quartering of the down-sampling passes take four pixels a time.
void copy_every(uint8_t* out, const uint8_t* row, uint32_t count, uint32_t step) {
  uint32_t i = 0;
  if (step == 2) {
    // Loads source pixels 0 to 3 and 4 to 7 and picks 0, 2, 4 and 6. The float registers are used
    // only to move bits; no arithmetic is done on the pixels.
    for (; i + 4 <= count; i += 4) {
      const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(row + static_cast<size_t>(i) * 8));
      const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(row + static_cast<size_t>(i) * 8 + 16));
      _mm_storeu_ps(reinterpret_cast<float*>(out + static_cast<size_t>(i) * 4), _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    }
  } else if (step == 4) {
    // Takes sixteen source pixels for four. The first step gives 0, 4, 1, 5 and 8, 12, 9, 13;
    // joining the low halves leaves 0, 4, 8 and 12. The row must hold count * step pixels, as
    // whole groups are loaded.
    for (; i + 4 <= count; i += 4) {
      const __m128i* in = reinterpret_cast<const __m128i*>(row + static_cast<size_t>(i) * 16);
      const __m128i ab = _mm_unpacklo_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
      const __m128i cd = _mm_unpacklo_epi32(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(i) * 4), _mm_unpacklo_epi64(ab, cd));
    }
  }
  // Finishes the last one to three pixels and does the whole row for any other step.
  for (; i < count; ++i) std::memcpy(out + static_cast<size_t>(i) * 4, row + static_cast<size_t>(i) * step * 4, 4);
}

}  // namespace

// The native copy program: target 0's viewport from stage 0's top level.
void device_impl::run_native() {
  // Draws with other pixel shaders stop here and leave the target as it was. The draw calls run
  // this after snapshot, once their own checks have passed.
  if (!pixel_shader_ || pixel_shader_->program_id() != d3d9_blob::native_copy_program) return;
  texture_core* source = textures_[0];
  surface_impl* target = targets_[0];
  if (!source || source->type() != D3DRTYPE_TEXTURE || !target) return;
  auto colour = [](D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; };
  // Both formats have four bytes a pixel in the same order, so pixels can be copied as they are.
  if (!colour(source->format()) || !colour(target->format())) return;
  level_memory& from = source->level(0, 0);
  level_memory& to = target->memory();
  // A level is not copied onto itself, and an empty viewport would lead to a division by zero in
  // the scaling below.
  if (&from == &to || viewport_.Width == 0 || viewport_.Height == 0) return;
  uint32_t right = std::min<uint32_t>(viewport_.X + viewport_.Width, to.width);
  uint32_t bottom = std::min<uint32_t>(viewport_.Y + viewport_.Height, to.height);
  if (right <= viewport_.X) return;
  // A source that is one cleared colour copies as that clear.
  if (from.fill_size == 4 && viewport_.X == 0 && viewport_.Y == 0 && right == to.width && bottom == to.height &&
      to.depth <= 1) {
    // The source keeps its own pending clear, and neither level's memory is written. This is
    // allowed only because the viewport covers the whole target.
    fill_later(to, from.fill_pixel, 4);
    return;
  }
  // The source needs its real pixels for reading, and the target may have pixels outside the
  // viewport that must keep an earlier clear.
  touch(from);
  touch(to);
  const uint32_t count = right - viewport_.X;
  // A source as wide as the viewport copies whole rows; otherwise the source
  // column of each target column is worked out once for all rows.
  const bool same_width = from.width == viewport_.Width;
  // A source a whole number of times as wide takes every so many pixels.
  const uint32_t step = from.width % viewport_.Width == 0 ? from.width / viewport_.Width : 0;
  std::vector<uint32_t> columns(same_width || step != 0 ? 0 : count);
  // Holds byte offsets, not pixel numbers. From 300 pixels to 200, column 1 reads pixel 1 at
  // offset 4 and column 199 reads pixel 298 at offset 1192. The table stays empty when one of the
  // two quicker paths will be used.
  for (uint32_t i = 0; i < columns.size(); ++i)
    columns[i] = static_cast<uint32_t>((static_cast<uint64_t>(i) * from.width) / viewport_.Width) * 4;
  const uint32_t* column = columns.data();
  for (uint32_t y = viewport_.Y; y < bottom; ++y) {
    // Takes the nearest row at or above, without blending. A source 1080 high drawn 540 high reads
    // row 20 for the viewport's row 10.
    uint32_t sy = static_cast<uint32_t>((static_cast<uint64_t>(y - viewport_.Y) * from.height) / viewport_.Height);
    const uint8_t* row = from.bytes.data() + static_cast<size_t>(sy) * from.pitch;
    uint8_t* out = to.bytes.data() + static_cast<size_t>(y) * to.pitch + static_cast<size_t>(viewport_.X) * 4;
    if (same_width) {
      std::memcpy(out, row, static_cast<size_t>(count) * 4);
      continue;
    }
    if (step != 0) {
      copy_every(out, row, count, step);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) std::memcpy(out + static_cast<size_t>(i) * 4, row + column[i], 4);
  }
}

void device_impl::snapshot(D3DPRIMITIVETYPE type, bool indexed, bool user_pointer, UINT primitives, UINT start,
                           UINT vertices, const uint8_t* user_vertices, size_t user_bytes) {
  // The changes since the previous draw are kept whether or not the log is on.
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  bool logging = control().logging.load(std::memory_order_relaxed);
  // Looks only at the states set since the last draw, not at all 256.
  for (uint8_t st : states_set_) {
    state_set_flag_[st] = false;
    if (render_states_[st] != states_at_draw_[st]) {
      if (logging) changes.emplace_back(st, render_states_[st]);
      // The baseline moves on even with the log off, so when logging starts the first draw lists
      // its own changes and not older ones.
      states_at_draw_[st] = render_states_[st];
    }
  }
  states_set_.clear();
  if (!logging) return;
  d3d9_draw_snapshot d{};
  d.primitive = type;
  d.indexed = indexed;
  d.user_pointer = user_pointer;
  d.primitives = primitives;
  d.start = start;
  d.vertices = vertices;
  d.vertex_shader_id = vertex_shader_ ? vertex_shader_->program_id() : 0;
  d.pixel_shader_id = pixel_shader_ ? pixel_shader_->program_id() : 0;
  d.declaration = declaration_;
  for (int i = 0; i < 16; ++i) {
    d.streams[i] = streams_[i];
    d.stream_offsets[i] = stream_offsets_[i];
    d.stream_strides[i] = stream_strides_[i];
    d.textures[i] = textures_[i] ? textures_[i]->face() : nullptr;
  }
  d.indices = indices_;
  for (int i = 0; i < 4; ++i) d.targets[i] = targets_[i];
  d.depth = depth_;
  d.viewport = viewport_;
  d.scissor = scissor_;
  d.state_changes = std::move(changes);
  if (vertex_shader_) d.vertex_shader = vertex_shader_->info();
  if (pixel_shader_) d.pixel_shader = pixel_shader_->info();
  // The images are copied once per change of the constants, not per draw.
  if (!vs_image_) vs_image_ = std::make_shared<const d3d9_constant_image>(vs_constants_, vs_constants_ + 256 * 4);
  if (!ps_image_) ps_image_ = std::make_shared<const d3d9_constant_image>(ps_constants_, ps_constants_ + 224 * 4);
  d.vs_constants = vs_image_;
  d.ps_constants = ps_image_;
  // The memory belongs to the program and may change as soon as the draw returns, so the vertices
  // are copied.
  if (user_vertices) d.user_vertices.assign(user_vertices, user_vertices + user_bytes);
  control_state& s = control();
  // Taken only now, with the snapshot complete, so the copying above does not hold up other users
  // of the log.
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.current.draws.size() < frame_log_limit) s.current.draws.push_back(std::move(d));
}

HRESULT device_impl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitives) {
  if (note(call::DrawPrimitive))
    log(call::DrawPrimitive, "%d, %u, %u", static_cast<int>(type), start_vertex, primitives);
  if (!valid_primitive(type)) return D3DERR_INVALIDCALL;
  UINT vertices = vertices_for(type, primitives);
  // Checked before snapshot, so the log's draw list holds only draws that were accepted. The
  // refused call still appears in the counts.
  if (HRESULT r = check_streams(start_vertex, vertices); r != D3D_OK) return r;
  snapshot(type, false, false, primitives, start_vertex, vertices);
  run_native();
  return D3D_OK;
}

HRESULT device_impl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertices,
                                          UINT start_index, UINT primitives) {
  if (note(call::DrawIndexedPrimitive))
    log(call::DrawIndexedPrimitive, "%d, %d, %u, %u, %u, %u", static_cast<int>(type), base_vertex, min_index,
        vertices, start_index, primitives);
  if (!valid_primitive(type) || !indices_) return D3DERR_INVALIDCALL;
  uint64_t index_bytes = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
  // Worked out in 64 bits, so a large start cannot wrap. Two triangles from index 30 with 16-bit
  // indices need (30 + 6) * 2 = 72 bytes.
  if ((static_cast<uint64_t>(start_index) + vertices_for(type, primitives)) * index_bytes > indices_->length())
    return D3DERR_INVALIDCALL;
  // The base may be negative as long as the first vertex is not: a base of -4 with a lowest index
  // of 10 starts at vertex 6. The range comes from the program's own figures; the indices
  // themselves are not read.
  int64_t first = static_cast<int64_t>(base_vertex) + min_index;
  if (first < 0) return D3DERR_INVALIDCALL;
  if (HRESULT r = check_streams(static_cast<UINT>(first), vertices); r != D3D_OK) return r;
  snapshot(type, true, false, primitives, start_index, vertices);
  run_native();
  return D3D_OK;
}

HRESULT device_impl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertex_data, UINT stride) {
  if (note(call::DrawPrimitiveUP)) {
    log(call::DrawPrimitiveUP, "%d, %u, %p, %u", static_cast<int>(type), primitives, vertex_data,
        stride);
  }
  // A declaration is required, but check_streams is not called, since the vertices come from the
  // pointer and not from a bound buffer.
  if (!valid_primitive(type) || !vertex_data || stride == 0 || !declaration_) return D3DERR_INVALIDCALL;
  UINT vertices = vertices_for(type, primitives);
  // The run time copies the vertices out: read every byte of them.
  const uint8_t* bytes = static_cast<const uint8_t*>(vertex_data);
  uint32_t sum = 0;
  for (size_t i = 0, n = static_cast<size_t>(vertices) * stride; i < n; ++i) sum += bytes[i];
  // Makes the sum count as used. Without it the compiler could drop the loop above, and a pointer
  // to too little memory would go unnoticed.
  asm volatile("" : : "r"(sum));
  // Done before snapshot, so the record shows stream 0 without a buffer but with this draw's
  // stride.
  rebind<vertex_buffer_impl>(streams_[0], nullptr);
  stream_offsets_[0] = 0;
  stream_strides_[0] = stride;
  snapshot(type, false, true, primitives, 0, vertices, bytes, static_cast<size_t>(vertices) * stride);
  run_native();
  // As the run time: the first stream is left unbound after the draw.
  stream_strides_[0] = 0;
  return D3D_OK;
}

}  // namespace d3d9_impl
