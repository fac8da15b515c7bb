# Generates the demo data in FOLDER and runs the game headless on it for a
# bounded number of frames; fails unless the run ends with exit code 0 and
# prints its frame summary.
#   cmake -DDEMO=<generator> -DRUVADE=<game> -DFOLDER=<folder> -DFRAMES=<n> -P headless_run.cmake
file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND "${DEMO}" "${FOLDER}" RESULT_VARIABLE demo_result)
if(NOT demo_result EQUAL 0)
  message(FATAL_ERROR "demo data generator failed: ${demo_result}")
endif()
# The folder is named relative to the working folder, as a user would type it.
get_filename_component(parent "${FOLDER}" DIRECTORY)
get_filename_component(name "${FOLDER}" NAME)
execute_process(COMMAND "${RUVADE}" --data "${name}" --frames ${FRAMES} WORKING_DIRECTORY "${parent}"
  RESULT_VARIABLE run_result OUTPUT_VARIABLE run_output ERROR_VARIABLE run_errors TIMEOUT 60)
message(STATUS "${run_output}")
if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "ruvade exited with ${run_result}\n${run_errors}")
endif()
# A session start hides its first frames (the render-skip counter), so fewer
# frames may be rendered than ticked, but some must be.
if(NOT run_output MATCHES "frames ticked ${FRAMES}, frames rendered [1-9][0-9]*, simulated seconds [0-9]+\\.[0-9]+, exit code 0")
  message(FATAL_ERROR "unexpected frame summary: ${run_output}\n${run_errors}")
endif()
if(NOT EXISTS "${FOLDER}/ruvade.log")
  message(FATAL_ERROR "no ruvade.log in the data folder")
endif()
# Debug texts reach both outputs.
file(READ "${FOLDER}/ruvade.log" run_log)
if(NOT run_log MATCHES "ruvade: data folder" OR NOT run_errors MATCHES "ruvade: data folder")
  message(FATAL_ERROR "debug text missing from ruvade.log or stderr:\n${run_log}\n${run_errors}")
endif()
# The table of contents and the boot packs of the demo data load.
if(run_log MATCHES "ruvade.toc: " OR run_log MATCHES "did not load" OR run_log MATCHES "is not in the table of contents")
  message(FATAL_ERROR "the demo data did not load:\n${run_log}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
