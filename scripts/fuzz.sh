#!/usr/bin/env bash
# fuzz.sh [seconds] [target...]: builds the fuzz targets (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-fuzz) and runs
# each for `seconds` (default 600) at the same time, from the seeds the
# writers make and the demo data, growing a corpus per target that later
# runs start from. Fails when any target finds a fault: its log and the
# input that shows it (build-fuzz/artifacts/<target>/) are printed; run the
# target on that file to reproduce it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="${RUVADE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
corpus="${RUVADE_FUZZ_CORPUS_DIR:-$build/corpus}"
artifacts="$build/artifacts"
all=(ini_file save_file save_payload nfl_compressed toc pack_directory apk_package lang_table entity_image scene_entity_container key_bindings script_executable world_data road_network vehicle_model_depot tree_texts path_graph district_graph shader_blob ngl_text ngl_fx ngl_resources ngl_morph ngl_mesh collision_resources nal_records meta_anim als_definition als_expression rpg_upgrades combo_moves slim_text slim_rules combat_meta_anim ai_resources collision_mesh pad_script param_list region_graph slim_build)
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=("${all[@]}")

"$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DRUVADE_FUZZ=ON -DRUVADE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fuzz_all -- -j"${RUVADE_FUZZ_BUILD_JOBS:-$(nproc)}"

# Seeds, made fresh each run: the writers' samples and the demo data's files.
seeds="$build/seeds"
rm -rf "$seeds" "$build/demo"
"$build/fuzz/fuzz_seeds" "$seeds" >/dev/null
"$build/tools/ruvade_demo_data" "$build/demo" >/dev/null
cp "$build/demo/ruvade.toc" "$seeds/toc/demo.toc"
find "$build/demo" -maxdepth 1 -iname '*.ini' ! -iname 'twl.ini' -exec cp {} "$seeds/ini_file/" \;
cp "$build/demo/twl.ini" "$seeds/key_bindings/demo_twl.ini"
find "$build/demo" -iname '*.pcpack' -exec cp {} "$seeds/pack_directory/" \;

logs="$build/logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
declare -A pid
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t" "$artifacts/$t"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t/" "$corpus/$t" "$seeds/$t" >"$logs/$t.log" 2>&1 &
  pid[$t]=$!
done
status=0
for t in "${targets[@]}"; do
  if wait "${pid[$t]}"; then
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$logs/$t.log" | tail -1)
    echo "fuzz $t: clean, ${runs:-?} inputs in ${seconds} s"
  else
    status=1
    echo "fuzz $t: FAILED (log $logs/$t.log)"
    tail -n 60 "$logs/$t.log"
    ls -1 "$artifacts/$t" 2>/dev/null | sed "s|^|  reproduce: $build/fuzz/fuzz_$t $artifacts/$t/|"
  fi
done
exit $status
