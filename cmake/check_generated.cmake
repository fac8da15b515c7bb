# cmake -DPYTHON=<python3> -DGENERATOR=<gen_*.py> -DSOURCE=<src> -DOUT=<folder>
#       -P check_generated.cmake
# Runs a generator with its output sent under OUT (the generators take that
# folder as their one argument) and compares every file it writes with the
# committed one at the same place under SOURCE: a list edited without its
# generator run, or a generated file edited by hand, fails here.
if(NOT PYTHON OR NOT EXISTS "${PYTHON}")
  message(FATAL_ERROR "python3 is not found; scripts/setup.sh installs it")
endif()
get_filename_component(name "${GENERATOR}" NAME)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${PYTHON}" "${GENERATOR}" "${OUT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name} fails (${result}):\n${output}${error}")
endif()
file(GLOB_RECURSE written RELATIVE "${OUT}" "${OUT}/*")
if(NOT written)
  message(FATAL_ERROR "${name} writes nothing under ${OUT}")
endif()
set(differ "")
foreach(f ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${f}" "${SOURCE}/${f}" RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    string(APPEND differ "\n  ${SOURCE}/${f} (as written: ${OUT}/${f})")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "committed files differ from what ${name} writes from its list:${differ}\n"
                      "run it (python3 ${GENERATOR}) and commit what it writes")
endif()
list(LENGTH written count)
message(STATUS "${name}: the ${count} committed files are what it writes")
