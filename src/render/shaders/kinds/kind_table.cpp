/*
 * Keeps the names of the programs that each shader kind creates in constant arrays, with one row
 * per kind pointing at them, and answers lookups over the rows. A caller takes a row from the
 * whole table or by kind name and expands it with shader_kind_programs, which copies the listed
 * names and adds generated ones for the row that asks for them. Order carries meaning: a name's
 * place in the expanded list is the place of its handle, and the rows follow the frame's shader
 * order. Rows and spans refer to static data and stay valid, while expanded lists belong to the
 * caller.
 */
#include "render/shaders/kinds/kind_table.h"

#include <cstdio>
#include <cstring>

// Program names: the names the embedded program set holds them under (the
// kinds' init makes those it does not hold yet as stand-in blobs of their
// name, without constants). A kind's pixel
// programs with three shadow variants list them unshadowed, one cascade,
// two cascades; the ones with only theSampler follow.
namespace {

// In the lists of two vertex programs the second is a shadow program. Several kinds may name the
// same one, as four do with shadow_skinned_vs, and each kind still makes its own handle for it.
constexpr const char* qn_phat_vs[] = {"qn_phat_vs", "shadow_compressed_vs"};
// Empty, because this kind's pixel names are all generated; shader_kind_programs adds them since
// the row sets phat_variants.
constexpr std::span<const char* const> qn_phat_ps;
constexpr const char* qn_phatquellan_vs[] = {"qn_phatquellan_vs", "shadow_skinned_512_vs"};
constexpr const char* qn_phatquellan_ps[] = {
    "qn_phatquellan_ps_unshadowed", "qn_phatquellan_ps_one_cascade", "qn_phatquellan_ps_two_cascades",
    "qn_phatquellan_sampler_ps0", "qn_phatquellan_sampler_ps1"};
constexpr const char* qn_phatchar_vs[] = {"qn_phatchar_vs", "shadow_skinned_vs"};
constexpr const char* qn_phatchar_ps[] = {
    "qn_phatchar_ps_unshadowed", "qn_phatchar_ps_one_cascade", "qn_phatchar_ps_two_cascades",
    "qn_phatchar_sampler_ps0", "qn_phatchar_sampler_ps1"};
constexpr const char* qn_phatcharnormal_vs[] = {"qn_phatcharnormal_vs", "shadow_skinned_vs"};
constexpr const char* qn_phatcharnormal_ps[] = {
    "qn_phatcharnormal_ps_unshadowed", "qn_phatcharnormal_ps_one_cascade", "qn_phatcharnormal_ps_two_cascades",
    "qn_phatcharnormal_sampler_ps0", "qn_phatcharnormal_sampler_ps1"};
constexpr const char* qn_phat_palette_vs[] = {"qn_phat_palette_vs", "shadow_rigid_vs"};
// One sampler program here, so the list ends at index 3; index 4, which qn_phatpalettechar has, is
// out of range for this kind.
constexpr const char* qn_phat_palette_ps[] = {
    "qn_phat_palette_ps_unshadowed", "qn_phat_palette_ps_one_cascade", "qn_phat_palette_ps_two_cascades",
    "qn_phat_palette_sampler_ps0"};
constexpr const char* qn_bright_filter_vs[] = {
    "qn_bright_filter_vs0", "qn_bright_filter_vs1", "qn_bright_filter_vs2", "qn_bright_filter_vs3",
    "qn_bright_filter_vs4", "qn_bright_filter_vs5"};
// The two digits equal the index, 00 to 40. A name put in the middle would shift the later handles
// off their numbers.
constexpr const char* qn_bright_filter_ps[] = {
    "qn_bright_filter_ps00", "qn_bright_filter_ps01", "qn_bright_filter_ps02", "qn_bright_filter_ps03",
    "qn_bright_filter_ps04", "qn_bright_filter_ps05", "qn_bright_filter_ps06", "qn_bright_filter_ps07",
    "qn_bright_filter_ps08", "qn_bright_filter_ps09", "qn_bright_filter_ps10", "qn_bright_filter_ps11",
    "qn_bright_filter_ps12", "qn_bright_filter_ps13", "qn_bright_filter_ps14", "qn_bright_filter_ps15",
    "qn_bright_filter_ps16", "qn_bright_filter_ps17", "qn_bright_filter_ps18", "qn_bright_filter_ps19",
    "qn_bright_filter_ps20", "qn_bright_filter_ps21", "qn_bright_filter_ps22", "qn_bright_filter_ps23",
    "qn_bright_filter_ps24", "qn_bright_filter_ps25", "qn_bright_filter_ps26", "qn_bright_filter_ps27",
    "qn_bright_filter_ps28", "qn_bright_filter_ps29", "qn_bright_filter_ps30", "qn_bright_filter_ps31",
    "qn_bright_filter_ps32", "qn_bright_filter_ps33", "qn_bright_filter_ps34", "qn_bright_filter_ps35",
    "qn_bright_filter_ps36", "qn_bright_filter_ps37", "qn_bright_filter_ps38", "qn_bright_filter_ps39",
    "qn_bright_filter_ps40"};
constexpr const char* qnsky_vs[] = {"qnsky_vs"};
constexpr const char* qnsky_ps[] = {"qnsky_ps", "qnsky_night_dome_ps0", "qnsky_night_dome_ps1"};
constexpr const char* qn_depth_shadow_vs[] = {"qn_depth_shadow_vs"};
// This name does not begin with the kind's, so program names have to be read from the lists and
// cannot be built from the kind name.
constexpr const char* qn_depth_shadow_ps[] = {"shadow_opacity_ps"};
constexpr const char* qn_phatpalettechar_vs[] = {"qn_phatpalettechar_vs", "shadow_skinned_vs"};
constexpr const char* qn_phatpalettechar_ps[] = {
    "qn_phatpalettechar_ps_unshadowed", "qn_phatpalettechar_ps_one_cascade", "qn_phatpalettechar_ps_two_cascades",
    "qn_phatpalettechar_sampler_ps0", "qn_phatpalettechar_sampler_ps1"};
constexpr const char* qn_phatpalettecharnormal_vs[] = {"qn_phatpalettecharnormal_vs", "shadow_skinned_vs"};
constexpr const char* qn_phatpalettecharnormal_ps[] = {
    "qn_phatpalettecharnormal_ps_unshadowed", "qn_phatpalettecharnormal_ps_one_cascade",
    "qn_phatpalettecharnormal_ps_two_cascades", "qn_phatpalettecharnormal_sampler_ps0",
    "qn_phatpalettecharnormal_sampler_ps1"};
constexpr const char* qn_road_vs[] = {"qn_road_vs"};
constexpr const char* qn_road_ps[] = {
    "qn_road_ps_unshadowed", "qn_road_ps_one_cascade", "qn_road_ps_two_cascades", "qn_road_sampler_ps0",
    "qn_road_sampler_ps1"};
constexpr const char* qn_phatnormal_vs[] = {"qn_phatnormal_vs", "shadow_rigid_zw_vs"};
// No sampler programs follow here, so the cascade variants are the whole list.
constexpr const char* qn_phatnormal_ps[] = {
    "qn_phatnormal_ps_unshadowed", "qn_phatnormal_ps_one_cascade", "qn_phatnormal_ps_two_cascades"};
constexpr const char* qn_phat_palette_normal_vs[] = {"qn_phat_palette_normal_vs", "shadow_rigid_vs"};
constexpr const char* qn_phat_palette_normal_ps[] = {
    "qn_phat_palette_normal_ps_unshadowed", "qn_phat_palette_normal_ps_one_cascade",
    "qn_phat_palette_normal_ps_two_cascades", "qn_phat_palette_normal_sampler_ps0"};
constexpr const char* qn_decal_vs[] = {"qn_decal_vs"};
// Up to index 7 the number in the name is the index; after that the eye program is 8, the two
// sampler programs are 9 and 10, and the plain one is 11.
constexpr const char* qn_decal_ps[] = {
    "qn_decal_ps0", "qn_decal_ps1", "qn_decal_ps2", "qn_decal_ps3", "qn_decal_ps4", "qn_decal_ps5", "qn_decal_ps6",
    "qn_decal_ps7", "qn_decal_eye_ps", "qn_decal_sampler_ps0", "qn_decal_sampler_ps1", "qn_decal_plain_ps"};
constexpr const char* qn_babyphat_vs[] = {"qn_babyphat_vs", "shadow_compressed_vs"};
constexpr const char* qn_babyphat_ps[] = {
    "qn_babyphat_ps_unshadowed", "qn_babyphat_ps_one_cascade", "qn_babyphat_ps_two_cascades"};
constexpr const char* qn_babyphatnormal_vs[] = {"qn_babyphatnormal_vs", "shadow_rigid_texmatrix_vs"};
constexpr const char* qn_babyphatnormal_ps[] = {
    "qn_babyphatnormal_ps_unshadowed", "qn_babyphatnormal_ps_one_cascade", "qn_babyphatnormal_ps_two_cascades"};
constexpr const char* qn_decalchar_vs[] = {"qn_decalchar_vs", "shadow_decalchar_vs"};
constexpr const char* qn_decalchar_ps[] = {"qn_decalchar_ps"};
constexpr const char* qn_roadlod_vs[] = {"qn_roadlod_vs"};
constexpr const char* qn_roadlod_ps[] = {"qn_roadlod_ps", "qn_roadlod_sampler_ps0"};
constexpr const char* qn_buildinglod_vs[] = {"qn_buildinglod_vs"};
constexpr const char* qn_buildinglod_ps[] = {"qn_buildinglod_ps0", "qn_buildinglod_ps1"};
constexpr const char* qn_retrofit_vs[] = {"qn_retrofit_vs"};
constexpr const char* qn_retrofit_ps[] = {"qn_retrofit_ps"};
constexpr const char* qn_citylod_vs[] = {"qn_citylod_vs"};
constexpr const char* qn_citylod_ps[] = {"qn_citylod_ps"};
constexpr const char* qn_bush_vs[] = {"qn_bush_vs"};
// There is no two-cascade program: index 2 is the plain one, so a choice by cascade count must
// stop at 1 for this kind.
constexpr const char* qn_bush_ps[] = {
    "qn_bush_ps_unshadowed", "qn_bush_ps_one_cascade", "qn_bush_plain_ps", "qn_bush_sampler_ps0",
    "qn_bush_sampler_ps1"};
// The program names of the last four kinds are lower case while their rows' kind names are not.
// The lookup by kind is exact, so "puv" finds no row and "PUV" does.
constexpr const char* puv_vs[] = {"puv_vs"};
constexpr const char* puv_ps[] = {"puv_ps"};
constexpr const char* qnsimple_vs[] = {"qnsimple_vs"};
constexpr const char* qnsimple_ps[] = {"qnsimple_ps"};
constexpr const char* qntranslucent_vs[] = {"qntranslucent_vs"};
constexpr const char* qntranslucent_ps[] = {"qntranslucent_ps"};
constexpr const char* pcuv_vs[] = {"pcuv_vs"};
constexpr const char* pcuv_ps[] = {"pcuv_ps"};

// Each span takes its length from the array's type, so a name added above needs no count changed
// here. Rows that leave out the last member get phat_variants false from its default, and qn_phat
// alone sets it. Callers may go by position, so a row must not be moved without the shader order
// moving too.
const shader_kind_row rows[] = {
    {"qn_phat", qn_phat_vs, qn_phat_ps, true},
    {"qn_phatquellan", qn_phatquellan_vs, qn_phatquellan_ps},
    {"qn_phatchar", qn_phatchar_vs, qn_phatchar_ps},
    {"qn_phatcharnormal", qn_phatcharnormal_vs, qn_phatcharnormal_ps},
    {"qn_phat_palette", qn_phat_palette_vs, qn_phat_palette_ps},
    {"qn_bright_filter", qn_bright_filter_vs, qn_bright_filter_ps},
    {"qnsky", qnsky_vs, qnsky_ps},
    {"qn_depth_shadow", qn_depth_shadow_vs, qn_depth_shadow_ps},
    {"qn_phatpalettechar", qn_phatpalettechar_vs, qn_phatpalettechar_ps},
    {"qn_phatpalettecharnormal", qn_phatpalettecharnormal_vs, qn_phatpalettecharnormal_ps},
    {"qn_road", qn_road_vs, qn_road_ps},
    {"qn_phatnormal", qn_phatnormal_vs, qn_phatnormal_ps},
    {"qn_phat_palette_normal", qn_phat_palette_normal_vs, qn_phat_palette_normal_ps},
    {"qn_decal", qn_decal_vs, qn_decal_ps},
    {"qn_babyphat", qn_babyphat_vs, qn_babyphat_ps},
    {"qn_babyphatnormal", qn_babyphatnormal_vs, qn_babyphatnormal_ps},
    {"qn_decalchar", qn_decalchar_vs, qn_decalchar_ps},
    {"qn_roadlod", qn_roadlod_vs, qn_roadlod_ps},
    {"qn_buildinglod", qn_buildinglod_vs, qn_buildinglod_ps},
    {"qn_retrofit", qn_retrofit_vs, qn_retrofit_ps},
    {"qn_citylod", qn_citylod_vs, qn_citylod_ps},
    {"qn_bush", qn_bush_vs, qn_bush_ps},
    {"PUV", puv_vs, puv_ps},
    {"QNSimple", qnsimple_vs, qnsimple_ps},
    {"QNTranslucent", qntranslucent_vs, qntranslucent_ps},
    {"PCUV", pcuv_vs, pcuv_ps},
};
// This checks the number of rows alone; two swapped rows or a misspelt kind still compile, and it
// takes the table test to show them.
static_assert(sizeof rows / sizeof rows[0] == 26, "one row per shader of the frame spine");

}  // namespace

// Pads both numbers to two digits: set 5, variant 3 gives phat_ps_g05_v03. The ranges are not
// checked here; a text too long for the buffer would be cut at 31 characters, not written past the
// end.
std::string phat_variant_program(int set, int variant) {
  char name[32];
  std::snprintf(name, sizeof name, "phat_ps_g%02d_v%02d", set, variant);
  return name;
}

std::span<const shader_kind_row> shader_kind_table() { return rows; }

// Compares the text of each row in turn, with null answered first because strcmp may not be given
// one.
const shader_kind_row* shader_kind_find(const char* kind) {
  if (kind == nullptr) return nullptr;
  // Taken by reference, so the address returned is that of the table's own element and not of a
  // copy that ends with the loop.
  for (const shader_kind_row& row : rows)
    if (std::strcmp(row.kind, kind) == 0) return &row;
  return nullptr;
}

// Listed names come first, then the variants set by set. As qn_phat lists none, set 5, variant 3
// lands at (5 - 1) × 21 + 3 = 87 and the last, set 17, variant 20, at 356. A name added to
// qn_phat_ps would push every variant back by one and break that index rule.
std::vector<std::string> shader_kind_programs(const shader_kind_row& row, bool pixel) {
  std::span<const char* const> own = pixel ? row.pixel_programs : row.vertex_programs;
  // Copied into strings because the generated names have no static storage to point to.
  std::vector<std::string> names(own.begin(), own.end());
  // The flag counts for the pixel stage alone; sets are numbered from 1 and variants from 0, and
  // the variant loop must stay the inner one for the index rule to hold.
  if (pixel && row.phat_variants)
    for (int set = 1; set <= phat_variant_sets; ++set)
      for (int variant = 0; variant < phat_variants_per_set; ++variant)
        names.push_back(phat_variant_program(set, variant));
  return names;
}
