# Writes the capacity scene in FOLDER and runs the game headless on it for
# FRAMES frames with WORKERS job workers (0: every job on the main thread),
# then checks the summary's pool lines:
#   cmake -DWRITER=<capacity writer> -DRUVADE=<game> -DFOLDER=<folder> -DFRAMES=<n>
#         [-DWORKERS=<n>] [-DEXPECT_FULL=<pool;pool...>] [-DEXPECT_LINES=<regex;regex...>]
#         [-DCOMPARE_WORKERS=<n;...>] [-DRUN_TIMEOUT=<s>] -P capacity_run.cmake
# The run must reach play and end with exit code 0. Every pool line must read
# "pool NAME: at most H of L (...)" with H no more than L, or "not in play";
# each pool named in EXPECT_FULL must have been at its limit ("full in N
# frames"); each regex of EXPECT_LINES must match a whole line of the summary
# (a pool whose own rules keep it below its size says so on a line of its
# own). A pool the engine refuses to overfill says so through its own
# message on stderr; a line above its limit is an overflow nobody reported.
# COMPARE_WORKERS runs the scene again with each of those worker counts and
# compares the state checksum after every world frame (--checksum-log) and
# the whole summary with the first run's: the threaded frame must give the
# inline frame's results, frame by frame.
if(NOT RUN_TIMEOUT)
  set(RUN_TIMEOUT 300)
endif()
if(NOT DEFINED WORKERS)
  set(WORKERS 0)
endif()
file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND "${WRITER}" "${FOLDER}" RESULT_VARIABLE writer_result OUTPUT_QUIET)
if(NOT writer_result EQUAL 0)
  message(FATAL_ERROR "the capacity scene's writer failed: ${writer_result}")
endif()

function(run_scene workers output_var log_var)
  set(log "${FOLDER}/checksums_${workers}.txt")
  execute_process(COMMAND "${RUVADE}" --data "${FOLDER}" --frames ${FRAMES} --workers ${workers} --checksum-log "${log}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT ${RUN_TIMEOUT})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ruvade with ${workers} workers exited with ${result}\n${errors}")
  endif()
  if(NOT output MATCHES "in game \\(9\\) from frame")
    message(FATAL_ERROR "the capacity scene never reached play:\n${output}")
  endif()
  if(NOT EXISTS "${log}")
    message(FATAL_ERROR "the run with ${workers} workers wrote no checksum log")
  endif()
  set(${output_var} "${output}" PARENT_SCOPE)
  set(${log_var} "${log}" PARENT_SCOPE)
endfunction()

run_scene(${WORKERS} run_output first_log)
message(STATUS "${run_output}")

string(REGEX MATCHALL "\npool [^\n]*" pool_lines "${run_output}")
list(TRANSFORM pool_lines STRIP)
if(NOT pool_lines)
  message(FATAL_ERROR "the summary names no pool:\n${run_output}")
endif()
foreach(line IN LISTS pool_lines)
  if(line MATCHES ": not in play$")
    continue()
  endif()
  if(NOT line MATCHES "^pool ([A-Za-z ]+): at most ([0-9]+) of ([0-9]+) \\((full in [0-9]+ frames|never full)\\)$")
    message(FATAL_ERROR "a pool line that does not read as one: \"${line}\"")
  endif()
  if(CMAKE_MATCH_2 GREATER CMAKE_MATCH_3)
    message(FATAL_ERROR "the pool ${CMAKE_MATCH_1} held ${CMAKE_MATCH_2} records over its ${CMAKE_MATCH_3}")
  endif()
endforeach()
foreach(pool IN LISTS EXPECT_FULL)
  if(NOT run_output MATCHES "\npool ${pool}: at most ([0-9]+) of ([0-9]+) \\(full in [0-9]+ frames\\)")
    message(FATAL_ERROR "the capacity scene never filled the pool ${pool}:\n${run_output}")
  endif()
endforeach()
foreach(pattern IN LISTS EXPECT_LINES)
  if(NOT run_output MATCHES "\n${pattern}\n")
    message(FATAL_ERROR "no line of the summary reads \"${pattern}\":\n${run_output}")
  endif()
endforeach()
# The sound kit sets no limit to its voices, so they are no pool line: the
# summary gives the most one sound frame started and the run's total.
if(NOT run_output MATCHES "\nsound voices: at most [0-9]+ in one sound frame, [0-9]+ in all \\(no limit\\)\n")
  message(FATAL_ERROR "the summary does not count the sound voices:\n${run_output}")
endif()
# The hero fights through the scene: his controller reads the script's
# melee press and its swing trigger as their commands, and he goes into
# the combat state. He jumps, pulls the swing trigger in the air and swings
# off a building, and lands to run and fight on.
if(NOT run_output MATCHES "as COMBAT_LIGHT_MELEE on frame [0-9]+" OR NOT run_output MATCHES ", R2 as SWING on frame [0-9]+")
  message(FATAL_ERROR "the hero's controller never read the melee press or the swing trigger:\n${run_output}")
endif()
if(NOT run_output MATCHES "\nhero moves: ([0-9]+) swings? \\([0-9]+ frames, at most [0-9]+ on one web\\), ([0-9]+) fights? \\(([0-9]+) frames\\), ([0-9]+) jumps?\n")
  message(FATAL_ERROR "the summary does not count the hero's moves:\n${run_output}")
endif()
if(CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "the hero never swung:\n${run_output}")
endif()
if(CMAKE_MATCH_4 EQUAL 0)
  message(FATAL_ERROR "the hero never jumped:\n${run_output}")
endif()
if(CMAKE_MATCH_2 EQUAL 0)
  message(FATAL_ERROR "the hero never fought:\n${run_output}")
endif()

foreach(workers IN LISTS COMPARE_WORKERS)
  run_scene(${workers} other_output other_log)
  file(STRINGS "${first_log}" first_lines)
  file(STRINGS "${other_log}" other_lines)
  list(LENGTH first_lines first_count)
  list(LENGTH other_lines other_count)
  if(first_count EQUAL 0 OR NOT first_count EQUAL other_count)
    message(FATAL_ERROR "${first_count} world frames with ${WORKERS} workers, ${other_count} with ${workers}")
  endif()
  if(NOT first_lines STREQUAL other_lines)
    math(EXPR last "${first_count} - 1")
    foreach(i RANGE ${last})
      list(GET first_lines ${i} a)
      list(GET other_lines ${i} b)
      if(NOT a STREQUAL b)
        message(FATAL_ERROR "the state checksums part at world frame ${a} (${WORKERS} workers) against ${b} (${workers} workers)")
      endif()
    endforeach()
  endif()
  if(NOT run_output STREQUAL other_output)
    message(FATAL_ERROR "the summary with ${workers} workers differs from the one with ${WORKERS}:\n${run_output}\n---\n${other_output}")
  endif()
  message(STATUS "${workers} workers: the same state checksum in each of ${first_count} world frames and the same summary")
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
