// Direct3D 9 stand-in: the Direct3D object, a state-keeping device, its
// resources (textures with CPU levels, surfaces, buffers, declarations,
// shaders) and the performance markers. Objects are reference counted
// (Release returns the new count) and kept in a live registry by pool
// (d3d9_control.h). The device holds its states the way the hardware run
// time does: Get… answers what the device holds, not what a caller's cache
// believes. Only what the renderer uses is declared.
#pragma once

#include <cstdint>

#include "win32/user_com.h"
#include "win32/win_types.h"

#define D3D_SDK_VERSION 32u

typedef DWORD D3DCOLOR;
// Each channel is cut to its low byte before the shift, so a value above 255 wraps rather than
// clamps: 300 becomes 44. Arguments (0xff, 0x10, 0x20, 0x30) give 0xff102030.
#define D3DCOLOR_ARGB(a, r, g, b) \
  ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | ((b) & 0xff)))
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)

#define D3D_OK S_OK
// The failure codes have the top bit set, so they are negative as an HRESULT and FAILED catches
// them. Lost and not-reset still have to be told apart by value: only the second means that a
// Reset can be tried.
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017C)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define D3DERR_NOTFOUND ((HRESULT)0x88760866)

#define D3DADAPTER_DEFAULT 0u
#define D3DCREATE_MULTITHREADED 0x00000004u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u

// The first character lands in the lowest byte, so on a little-endian machine the code reads in
// order in memory: 'D', 'X', 'T', '1' gives 0x31545844. The uint8_t cast comes first so that a
// negative char cannot smear its sign bits over the bytes above it.
#define MAKEFOURCC(a, b, c, d) \
  ((DWORD)(uint8_t)(a) | ((DWORD)(uint8_t)(b) << 8) | ((DWORD)(uint8_t)(c) << 16) | ((DWORD)(uint8_t)(d) << 24))

typedef enum _D3DDEVTYPE { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 } D3DDEVTYPE;

typedef enum _D3DFORMAT {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_A8 = 28,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_D32F_LOCKABLE = 82,
  D3DFMT_D24FS8 = 83,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
  D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
  D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
  D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
  // Widens the range of values the enum can represent to 31 bits. The casts below rely on it: the
  // INTZ code is 0x5A544E49, which is above the 30 bits that the DXT codes alone would give.
  D3DFMT_FORCE_DWORD = 0x7fffffff
} D3DFORMAT;

// The readable depth formats some drivers offer as depth-stencil textures.
#define D3DFMT_INTZ ((D3DFORMAT)MAKEFOURCC('I', 'N', 'T', 'Z'))
// CheckDeviceFormat accepts these codes as depth-stencil textures only after
// d3d9_control_set_depth_formats has listed them, so a renderer has to ask before it creates one.
#define D3DFMT_RAWZ ((D3DFORMAT)MAKEFOURCC('R', 'A', 'W', 'Z'))
#define D3DFMT_DF24 ((D3DFORMAT)MAKEFOURCC('D', 'F', '2', '4'))
#define D3DFMT_DF16 ((D3DFORMAT)MAKEFOURCC('D', 'F', '1', '6'))

typedef enum _D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_FORCE_DWORD = 0x7fffffff } D3DMULTISAMPLE_TYPE;

typedef enum _D3DSWAPEFFECT {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_FORCE_DWORD = 0x7fffffff
} D3DSWAPEFFECT;

// The values double as indices of the live-object counters, where d3d9_control_live_in_pool
// accepts 0 to 3; a further pool would need a counter and a wider check there.
typedef enum _D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 } D3DPOOL;

typedef enum _D3DRESOURCETYPE {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
} D3DRESOURCETYPE;

// Faces come in pairs by axis: face / 2 is the axis and face & 1 the negative side. Face 3 is axis
// 1 (Y), negative.
typedef enum _D3DCUBEMAP_FACES {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
} D3DCUBEMAP_FACES;

// Draw calls count primitives, not vertices, and the type decides how many vertices are read. Two
// triangles take 6 vertices as a list but 4 as a strip or fan; n lines take 2n as a list and n + 1
// as a strip.
typedef enum _D3DPRIMITIVETYPE {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
} D3DPRIMITIVETYPE;

// Usage bits of resources.
#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_DYNAMIC 0x00000200u
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400u

// Lock flags.
#define D3DLOCK_READONLY 0x00000010u
// Discard gives up the old contents, so the caller need not wait for draws still reading them.
// No-overwrite is a promise to leave alone whatever earlier draws use. A dynamic buffer is
// typically appended to with no-overwrite and discarded when it wraps.
#define D3DLOCK_DISCARD 0x00002000u
#define D3DLOCK_NOOVERWRITE 0x00001000u

// Clear flags.
#define D3DCLEAR_TARGET 0x00000001u
// The flags combine, and each one selects which argument of Clear counts: colour for the target, z
// for the depth buffer, stencil for the stencil bits.
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

// These are bits, not a number of refreshes: three is 0x4. Immediate is the top bit, so the value
// belongs in an unsigned 32-bit field.
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_TWO 0x00000002u
#define D3DPRESENT_INTERVAL_THREE 0x00000004u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

// The render states the engine sets (the device keeps all 256 slots).
typedef enum _D3DRENDERSTATETYPE {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  // Applies when the stencil test passes but the depth test fails; a failed stencil test uses the
  // state above, and passing both uses the one below.
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  // Masks both sides of the comparison: (ref & mask) is tested against (stored & mask). The write
  // mask that follows is separate and limits only the bits that change.
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  // A mask with red 1, green 2, blue 4 and alpha 8, so 15 writes everything. This slot serves
  // target 0, while targets 1 to 3 use 190 to 192, so a slot cannot be computed from the target
  // index alone.
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_SCISSORTESTENABLE = 174,
  // The slot is a DWORD but carries the bits of a float, as does the depth bias below. 0.5f has to
  // be passed as 0x3F000000; a plain numeric conversion would store 0.
  D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_COLORWRITEENABLE1 = 190,
  D3DRS_COLORWRITEENABLE2 = 191,
  D3DRS_COLORWRITEENABLE3 = 192,
  D3DRS_BLENDFACTOR = 193,
  D3DRS_SRGBWRITEENABLE = 194,
  D3DRS_DEPTHBIAS = 195,
  // The three alpha blend states that follow take effect only while this is on. Otherwise the
  // colour factors and operation apply to alpha too.
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
  D3DRS_FORCE_DWORD = 0x7fffffff
} D3DRENDERSTATETYPE;

typedef enum _D3DSAMPLERSTATETYPE {
  // Numbering starts at 1, so a table indexed directly by the type needs 14 entries to reach
  // D3DSAMP_DMAPOFFSET.
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // Another float passed as its bits, not as a converted integer.
  D3DSAMP_MIPMAPLODBIAS = 8,
  // The index of the largest level that may be sampled, so raising it lowers the detail: 2 on a
  // 256-texel texture starts at the 64-texel level, and 0 allows the full chain.
  D3DSAMP_MAXMIPLEVEL = 9,
  D3DSAMP_MAXANISOTROPY = 10,
  D3DSAMP_SRGBTEXTURE = 11,
  D3DSAMP_ELEMENTINDEX = 12,
  D3DSAMP_DMAPOFFSET = 13,
  D3DSAMP_FORCE_DWORD = 0x7fffffff
} D3DSAMPLERSTATETYPE;

// Values of the states above.
enum : DWORD {
  // Values of different states share one unscoped enum and overlap: D3DCULL_NONE, D3DCMP_NEVER and
  // D3DBLEND_ZERO are all 1. The compiler therefore does not notice a value given to the wrong
  // state.
  D3DZB_FALSE = 0,
  D3DZB_TRUE = 1,
  D3DFILL_POINT = 1,
  D3DFILL_WIREFRAME = 2,
  D3DFILL_SOLID = 3,
  D3DCULL_NONE = 1,
  D3DCULL_CW = 2,
  D3DCULL_CCW = 3,
  // A comparison minus one is a set of accepted outcomes: less 1, equal 2, greater 4. LESSEQUAL is
  // 4 - 1 = 3 (less or equal) and NOTEQUAL is 6 - 1 = 5 (less or greater).
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLENDOP_ADD = 1,
  // As the mip filter this turns mipmapping off, so only one level is sampled.
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};

// CreateDevice and Reset take this through a non-const pointer, so a caller cannot count on the
// fields being unchanged after the call.
typedef struct _D3DPRESENT_PARAMETERS_ {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
} D3DPRESENT_PARAMETERS;
// Fourteen fields of four bytes each. The sum holds only while HWND is four bytes wide, so a build
// with wider handles stops here.
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56, "D3DPRESENT_PARAMETERS is 56 bytes on the 32-bit target");

// An origin and a size, unlike the scissor RECT, which holds edges: columns 10 up to 110 are X 10
// and Width 100 here, but left 10 and right 110 there.
typedef struct _D3DVIEWPORT9 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
} D3DVIEWPORT9;

typedef struct _D3DLOCKED_RECT {
  // Bytes from one row to the next, which may exceed the bytes a row uses, so rows are stepped by
  // Pitch and not by width. For DXT formats a row is a row of 4x4 blocks: a 64x64 DXT1 level has
  // 16 of them, each with 128 bytes of data.
  INT Pitch;
  void* pBits;
} D3DLOCKED_RECT;

typedef struct _D3DLOCKED_BOX {
  INT RowPitch;
  // Bytes from one depth slice to the next. Texel (x, y, z) lies at pBits + z * SlicePitch + y *
  // RowPitch + x * texel size.
  INT SlicePitch;
  void* pBits;
} D3DLOCKED_BOX;

// A box of a volume (LockBox takes one or null for the whole level).
typedef struct _D3DBOX {
  // Right, Bottom and Back are exclusive: Left 2 and Right 6 cover four texels. Both depth fields
  // come last, which matters for a braced initializer.
  UINT Left;
  UINT Top;
  UINT Right;
  UINT Bottom;
  UINT Front;
  UINT Back;
} D3DBOX;

typedef struct _D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  // For a texture level this is the size of that level, halved per step and never below 1: level 2
  // of a 256x64 texture is 64x16.
  UINT Width;
  UINT Height;
} D3DSURFACE_DESC;

typedef struct _D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
} D3DVERTEXBUFFER_DESC;

typedef struct _D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  // In bytes, so the number of indices is Size / 2 for D3DFMT_INDEX16 and Size / 4 for
  // D3DFMT_INDEX32.
  UINT Size;
} D3DINDEXBUFFER_DESC;

// The capabilities the renderer reads; the stand-in fills them like a
// shader-model-3 card.
typedef struct _D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxVolumeExtent;
  DWORD MaxAnisotropy;
  DWORD MaxSimultaneousTextures;
  DWORD MaxStreams;
  DWORD MaxPrimitiveCount;
  DWORD MaxVertexIndex;
  // Major and minor version sit in the two low bytes, and the high word marks the shader kind: 3.0
  // is 0xFFFE0300 for vertex and 0xFFFF0300 for pixel shaders. Compare a version only with one of
  // its own kind.
  DWORD VertexShaderVersion;
  DWORD MaxVertexShaderConst;
  DWORD PixelShaderVersion;
  DWORD NumSimultaneousRTs;
} D3DCAPS9;

typedef struct _D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
} D3DRECT;

// Vertex declarations: elements up to the end marker (stream 0xFF).
typedef struct _D3DVERTEXELEMENT9 {
  WORD Stream;
  // In bytes from the start of the vertex within its stream. A FLOAT3 position at 0, a D3DCOLOR at
  // 12 and a FLOAT2 texture coordinate at 16 make a stride of 24.
  WORD Offset;
  BYTE Type;
  BYTE Method;
  BYTE Usage;
  BYTE UsageIndex;
} D3DVERTEXELEMENT9;
// Two words and four bytes with no padding, so arrays of elements can be copied or compared as raw
// bytes.
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);

// Types, methods and usages share this enum and overlap: D3DDECLTYPE_FLOAT3 and
// D3DDECLUSAGE_BLENDINDICES are both 2. Swapped fields in an element still compile.
enum : BYTE {
  D3DDECLTYPE_FLOAT1 = 0,
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_FLOAT4 = 3,
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UBYTE4 = 5,
  D3DDECLTYPE_SHORT2 = 6,
  D3DDECLTYPE_SHORT4 = 7,
  // The N types are normalised: a byte of 255 reaches the shader as 1.0, whereas UBYTE4 delivers
  // 255.0. Blend indices want the plain form, weights the normalised one.
  D3DDECLTYPE_UBYTE4N = 8,
  D3DDECLTYPE_SHORT2N = 9,
  D3DDECLTYPE_SHORT4N = 10,
  D3DDECLTYPE_FLOAT16_2 = 15,
  D3DDECLTYPE_FLOAT16_4 = 16,
  D3DDECLTYPE_UNUSED = 17,
  D3DDECLMETHOD_DEFAULT = 0,
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_BLENDWEIGHT = 1,
  D3DDECLUSAGE_BLENDINDICES = 2,
  D3DDECLUSAGE_NORMAL = 3,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_TANGENT = 6,
  D3DDECLUSAGE_BINORMAL = 7,
  D3DDECLUSAGE_COLOR = 10,
};
// A braced initializer and not an expression, so it fits only where an element is being
// initialised, as the last entry of an array.
#define D3DDECL_END() {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}
// Does not count the end marker. GetDeclaration copies the marker as well, so a buffer for the
// longest declaration has 65 entries.
#define MAXD3DDECLLENGTH 64

struct IDirect3D9;
struct IDirect3DDevice9;

// Every device object answers the device that made it.
struct IDirect3DResource9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** out) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;

 protected:
  // Protected, so delete through an interface pointer does not compile and Release is the way to
  // give an object up. The interfaces below do the same.
  ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;

 protected:
  ~IDirect3DSurface9() = default;
};

// Has no lock or level access of its own. Code that gets one back from GetTexture has to check
// GetType before casting to the 2-D, cube or volume interface.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;

 protected:
  ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // A counted reference to the surface of one level.
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  virtual HRESULT AddDirtyRect(const RECT* rect) = 0;

 protected:
  ~IDirect3DTexture9() = default;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                           DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;

 protected:
  ~IDirect3DCubeTexture9() = default;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
  // The box is an untyped pointer, so the compiler does not check that a D3DBOX is passed.
  virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const void* box, DWORD flags) = 0;
  virtual HRESULT UnlockBox(UINT level) = 0;

 protected:
  ~IDirect3DVolumeTexture9() = default;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // Offset and size are in bytes, not vertices, and the pointer received is good only until
  // Unlock.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DIndexBuffer9() = default;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
  // Copies the elements, end marker included; *count is their number.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;

 protected:
  ~IDirect3DVertexDeclaration9() = default;
};

struct IDirect3DVertexShader9 : IUnknown {
  // The byte code as it was created (to the end token), size in bytes.
  virtual HRESULT GetFunction(void* data, UINT* size) = 0;

 protected:
  ~IDirect3DVertexShader9() = default;
};

struct IDirect3DPixelShader9 : IUnknown {
  virtual HRESULT GetFunction(void* data, UINT* size) = 0;

 protected:
  ~IDirect3DPixelShader9() = default;
};

struct IDirect3DDevice9 : IUnknown {
  // Adds a reference to the Direct3D object the device came from.
  virtual HRESULT GetDirect3D(IDirect3D9** out) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

  // Lifecycle.
  virtual HRESULT TestCooperativeLevel() = 0;
  // Refused (invalid call) while objects of the default pool live; restores
  // every state to its defaults.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  // Closes one frame of the log and starts the next. When it answers device-lost, the caller polls
  // TestCooperativeLevel until that answers not-reset, releases its default-pool objects, calls
  // Reset, then recreates them and sets its states again.
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) = 0;
  virtual HRESULT GetBackBuffer(UINT swap_chain, UINT index, DWORD type, IDirect3DSurface9** out) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD stencil) = 0;

  // Resources.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out,
                                      HANDLE* shared) = 0;
  // In Direct3D, zero levels asks for the whole chain down to 1x1, which is 9 levels for an edge
  // of 256.
  virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL discard,
                                            IDirect3DSurface9** out, HANDLE* shared) = 0;
  // Source in system memory, destination in the default pool.
  virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
  // The array is read up to D3DDECL_END; without that marker the read would run past its end.
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** out) = 0;
  // Byte code is read to its end token; a malformed blob gives an invalid call.
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) = 0;

  // Targets.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  // The Get calls that hand out an object follow the COM rule: the caller owns a reference and has
  // to Release it. One forgotten reference to a default-pool surface is enough to make Reset
  // refuse.
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) = 0;
  // In Direct3D a change of render target 0 sets the viewport back to the whole target, so a
  // smaller viewport has to be set after the target.
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;
  virtual HRESULT GetScissorRect(RECT* rect) = 0;

  // States.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  // The binding keeps the texture alive, so it can outlast the caller's last Release until
  // something else is bound to the stage.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) = 0;

  // Geometry and shaders.
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) = 0;
  // Vertex i is read at offset + i * stride: with offset 64 and stride 24, vertex 3 starts at byte
  // 136.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer9** out) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT GetVertexShader(IDirect3DVertexShader9** out) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT GetPixelShader(IDirect3DPixelShader9** out) = 0;
  // Vertex constants 0-255, pixel constants 0-223; a range past the end is an invalid call.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  // Start and count are in registers of four floats, so data holds 4 * count floats. Start 220
  // with count 4 ends exactly at register 223; count 5 is refused.
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;

  // Drawing.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitives) = 0;
  // The vertex fetched is base_vertex plus the index, so index 5 with base 100 reads vertex 105.
  // min_index and vertices describe the range of index values before the base is added: 0 and 4
  // cover indices 0 to 3.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertices,
                                       UINT start_index, UINT primitives) = 0;
  // Vertices come straight from the caller's memory: two listed triangles with a stride of 24 read
  // 144 bytes. Direct3D leaves stream 0 unbound afterwards, so a later buffer draw has to set it
  // again.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) = 0;

 protected:
  ~IDirect3DDevice9() = default;
};
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;

struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  // D3D_OK when the device can make a resource of that format and usage.
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                    D3DRESOURCETYPE resource_type, D3DFORMAT format) = 0;
  // Refuses with an invalid call while d3d9_control_fail_create_device is set, so a caller's
  // failure path can be exercised.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) = 0;

 protected:
  ~IDirect3D9() = default;
};
typedef IDirect3D9* LPDIRECT3D9;

// Null for any other SDK version.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

// Performance markers, kept per thread. BeginEvent answers the number of
// events the thread had open before it, EndEvent the number still open
// after it (-1 when none was open).
int D3DPERF_BeginEvent(D3DCOLOR colour, LPCWSTR name);
// Two nested begins answer 0 and 1; the matching ends answer 1 and 0, and a third end answers -1.
int D3DPERF_EndEvent();
