# Runs incdeps on the example project, shows the command as it can be pasted
# in the source directory, prints the report and says whether it matches
# examples/expected_report.txt.
# Called by the demo target with INCDEPS (the binary), EXAMPLES (the example
# directory), REPORT (where to keep the report) and FILES (the names).
list(JOIN FILES " " command_line)
# The program as the shell in examples/ finds it: relative when it was built
# in the source tree, as build/release/incdeps is.
cmake_path(GET EXAMPLES PARENT_PATH source)
cmake_path(IS_PREFIX source "${INCDEPS}" NORMALIZE inside)
if(inside)
  file(RELATIVE_PATH program ${EXAMPLES} ${INCDEPS})
else()
  set(program ${INCDEPS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ cd examples && ${program} ${command_line}")
execute_process(
  COMMAND ${INCDEPS} ${FILES}
  WORKING_DIRECTORY ${EXAMPLES}
  OUTPUT_FILE ${REPORT}
  RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${REPORT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "demo: incdeps exited with status ${status}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E compare_files ${REPORT} ${EXAMPLES}/expected_report.txt
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "demo: the report differs from examples/expected_report.txt (kept in ${REPORT})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "demo: the report matches examples/expected_report.txt")
