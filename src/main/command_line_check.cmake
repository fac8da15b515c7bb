# The runner's command line, run for real: each case's words, the exit code
# it must give and what its one line on stderr must say. A refused command
# line prints nothing on stdout, exactly one line on stderr, and creates
# nothing: the data folder stays empty and a missing one stays missing.
#   cmake -DRUVADE=<game> -DWORK=<scratch folder> -P command_line_check.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
set(data "${WORK}/data")
set(missing "${WORK}/missing/deeper")
# The longest folder name the game's path buffer takes with "/ruvade.exe"
# (259 characters in all) and one character more.
string(LENGTH "${WORK}/" prefix_length)
math(EXPR fill "259 - 11 - ${prefix_length}")
string(REPEAT "d" ${fill} longest_name)
string(REPEAT "s" 250 long_text)

# name | exit code | stderr (a regular expression; - for none) | the words, separated by spaces
set(cases
  "help|0|-|--help"
  "help_after_other_options|0|-|--data ${data} --frames 5 --help"
  "help_after_a_refused_word|0|-|--frame 600 --help"
  "unknown_option|2|^ruvade: unknown option --frame |--data ${data} --frame 600"
  "stray_word|2|^ruvade: 600 is neither an option nor a game word|--data ${data} 600"
  "bad_flag_value|2|^ruvade: -fKEY=2 is neither|--data ${data} -fKEY=2"
  "game_word_cut_by_its_buffer|2|^ruvade: -sKEY=s+ is neither|--data ${data} -sKEY=${long_text}"
  "trailing_frames|2|^ruvade: --frames needs a value|--data ${data} --frames"
  "trailing_checksum_log|2|^ruvade: --checksum-log needs a value|--data ${data} --checksum-log"
  "checksum_log_takes_no_option|2|^ruvade: --checksum-log needs a value|--data ${data} --checksum-log --frames 5"
  "trailing_data|2|^ruvade: --data needs a value|--data"
  "frames_too_many|2|^ruvade: --frames needs a whole number from 1 to 2147483647, not 99999999999|--data ${data} --frames 99999999999"
  "frames_past_the_count|2|^ruvade: --frames needs a whole number|--data ${data} --frames 2147483648"
  "frames_zero|2|^ruvade: --frames needs a whole number|--data ${data} --frames 0"
  "frames_negative|2|^ruvade: --frames needs a whole number|--data ${data} --frames -5"
  "frames_not_whole|2|^ruvade: --frames needs a whole number|--data ${data} --frames 12x"
  "step_too_short|2|^ruvade: --step needs a number of seconds from 0.0001 to 1, not 1e-50|--data ${data} --step 1e-50"
  "step_zero|2|^ruvade: --step needs|--data ${data} --step 0"
  "step_too_long|2|^ruvade: --step needs|--data ${data} --step 2"
  "workers_too_many|2|^ruvade: --workers needs a number from 0 to 3|--data ${data} --workers 4"
  "pause_at_zero|2|^ruvade: --pause-at needs a positive frame number|--data ${data} --pause-at 0"
  "no_data|2|^ruvade: --data <folder> is required|--frames 5"
  "missing_data|2|^ruvade: --data folder .* does not exist|--data ${missing} --frames 5"
  "data_path_too_long|2|^ruvade: --data path is 249 characters.* at most 248|--data ${WORK}/${longest_name}d --frames 5")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 expect_code)
  list(GET fields 2 expect_error)
  list(GET fields 3 words)
  string(REPLACE " " ";" words "${words}")
  execute_process(COMMAND "${RUVADE}" ${words} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(NOT code STREQUAL expect_code)
    message(FATAL_ERROR "${name}: exit code ${code}, not ${expect_code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(expect_code EQUAL 0)
    # The help: every option on a line of its own, and nothing on stderr.
    if(NOT err STREQUAL "")
      message(FATAL_ERROR "${name}: the help wrote to stderr:\n${err}")
    endif()
    foreach(option --data --frames --step --walk --walk-after --workers --pause-at --checksum-log --frame-times
                   --job-times --alternate-workers --seams --continue --help)
      if(NOT out MATCHES "\n  ${option} ")
        message(FATAL_ERROR "${name}: the help has no line for ${option}:\n${out}")
      endif()
    endforeach()
  else()
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines lines)
    if(NOT lines EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "${expect_error}")
      message(FATAL_ERROR "${name}: a refusal is one line on stderr matching \"${expect_error}\" and nothing on "
                          "stdout:\nstdout:\n${out}\nstderr:\n${err}")
    endif()
  endif()
  file(GLOB made "${data}/*")
  if(made OR EXISTS "${WORK}/missing")
    message(FATAL_ERROR "${name}: the command line made ${made} ${WORK}/missing")
  endif()
endforeach()

# The longest folder the buffer holds is taken: the game runs on it (it
# holds no data, so its start-up fails and says so through exit code 1),
# writing its log there.
file(MAKE_DIRECTORY "${WORK}/${longest_name}")
execute_process(COMMAND "${RUVADE}" --data "${WORK}/${longest_name}" --frames 5 RESULT_VARIABLE code
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT out MATCHES "\nworld frames [0-9]+, frames ticked [0-9]+," OR NOT EXISTS "${WORK}/${longest_name}/ruvade.log"
   OR NOT err MATCHES "ruvade: data folder ${WORK}/${longest_name}\n")
  message(FATAL_ERROR "the longest data folder the game's buffer takes was not run on (exit code ${code}):\n${out}\n${err}")
endif()

# Pack mode stays and says what it did.
execute_process(COMMAND "${RUVADE}" --data "${data}" --frames 5 pack RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 120)
if(NOT code EQUAL 0 OR NOT out MATCHES "ruvade: pack mode [^\n]*ran no frame, built no pack and shut down\n"
   OR NOT out MATCHES "\nworld frames 0, frames ticked 0,")
  message(FATAL_ERROR "pack mode did not say what it did (exit code ${code}):\n${out}\n${err}")
endif()
