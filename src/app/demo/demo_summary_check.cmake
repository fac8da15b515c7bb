# The summary says only what happened, on the real game:
# - the tour's data with no pad script: the hero never strikes, so every hit
#   the guard takes is another's (its own grenades); the guard kills the
#   hero, the summary says on which frame, and the respawn dialog, which
#   nobody answers, holds the game paused from then to the run's end;
# - a --seams run prints its count line once.
#   cmake -DDEMO=<demo data writer> -DRUVADE=<game> -DWORK=<scratch folder> -P demo_summary_check.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${DEMO}" "${WORK}/data" --fight RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the demo data writer failed: ${result}")
endif()
# No pad: the hero stands where he starts and the guard fights him alone.
file(REMOVE "${WORK}/data/pad_script.txt")
set(ENV{XDG_DATA_HOME} "${WORK}/user")
execute_process(COMMAND "${RUVADE}" --data "${WORK}/data" --frames 3000 --workers 0 RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_QUIET TIMEOUT 300)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run ended with exit code ${result}:\n${out}")
endif()
if(NOT out MATCHES "\nhero fight: [^\n]*, 0 hits by the hero on the guard, ([1-9][0-9]*) other hits? on the guard, ")
  message(FATAL_ERROR "the guard's hits with no blow of the hero's are not another's:\n${out}")
endif()
if(NOT out MATCHES "\nrespawns: 0; hero deaths: 1 \\(on frame ([0-9]+)\\)\n")
  message(FATAL_ERROR "the summary does not say when the guard killed the hero:\n${out}")
endif()
set(death_frame ${CMAKE_MATCH_1})
if(NOT out MATCHES "\ngame paused: ([0-9]+) frames \\(from frame ([0-9]+) to the end\\)\n")
  message(FATAL_ERROR "the summary does not say the respawn dialog held the game to the end:\n${out}")
endif()
set(paused ${CMAKE_MATCH_1})
set(paused_from ${CMAKE_MATCH_2})
if(NOT out MATCHES "\ngame flow: [^\n]*, pause \\(12\\) from frame ${paused_from}\n"
   OR NOT out MATCHES "\nworld frames [0-9]+, frames ticked ([0-9]+),")
  message(FATAL_ERROR "the pause line is not the game flow's last pause:\n${out}")
endif()
math(EXPR expect_paused "${CMAKE_MATCH_1} - ${paused_from} + 1")
if(NOT paused EQUAL expect_paused OR NOT death_frame LESS paused_from)
  message(FATAL_ERROR "the hero died on frame ${death_frame}, the game paused from ${paused_from} for ${paused} frames, "
                      "not the ${expect_paused} to the run's end:\n${out}")
endif()

execute_process(COMMAND "${RUVADE}" --data "${WORK}/data" --frames 600 --workers 0 --seams RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_QUIET TIMEOUT 300)
string(REGEX MATCHALL "\nseams: [0-9]+ open, [0-9]+ declared" counts "${out}")
list(LENGTH counts count_lines)
if(NOT result EQUAL 0 OR NOT count_lines EQUAL 1)
  message(FATAL_ERROR "a --seams run prints its count line ${count_lines} times, not once (exit code ${result}):\n${out}")
endif()
