# Runs incdeps on the example project, shows the command as it can be typed,
# prints the report and says whether it matches examples/expected_report.txt.
# Called by the demo target with INCDEPS (the binary), EXAMPLES (the example
# directory), REPORT (where to keep the report) and FILES (the names).
list(JOIN FILES " " command_line)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ cd examples && incdeps ${command_line}")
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
