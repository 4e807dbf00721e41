# Run by ctest before the tests (see orvane_add_test_executable): lists a test
# executable's tests with the file each one is written in and adds one ctest
# test per gtest test, named <File>.<Suite>.<Test>, so a per-file run stays
# `ctest -R SidebarTests` although the executable holds a whole layer.
# The list is made again whenever the executable is newer than it.
#
# In: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, LABELS,
# TIMEOUT, ENVIRONMENT and LAUNCHER (a command that runs
# each test, may be empty).

# ctest reads this file without the project's policies.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

function(orvane_list_tests_by_file)
  set(listing_file "${CTEST_FILE}.json")
  execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${listing_file}"
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${listing_file}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
  endif()
  file(READ "${listing_file}" listing)

  set(launcher "")
  if(LAUNCHER)
    set(launcher "[==[${LAUNCHER}]==] ")
  endif()
  set(script "")
  string(JSON suite_count LENGTH "${listing}" testsuites)
  if(suite_count EQUAL 0)
    file(WRITE "${CTEST_FILE}" "")
    return()
  endif()
  math(EXPR last_suite "${suite_count} - 1")
  foreach(i RANGE ${last_suite})
    # Each suite is parsed on its own: one lookup in the whole listing per
    # test would read it again for every test.
    string(JSON suite_json GET "${listing}" testsuites ${i})
    string(JSON suite GET "${suite_json}" name)
    string(JSON test_count LENGTH "${suite_json}" testsuite)
    math(EXPR last_test "${test_count} - 1")
    foreach(j RANGE ${last_test})
      string(JSON test_json GET "${suite_json}" testsuite ${j})
      string(JSON test GET "${test_json}" name)
      string(JSON file GET "${test_json}" file)
      get_filename_component(area "${file}" NAME_WE)

      set(name "${area}.${suite}.${test}")
      string(APPEND script
        "add_test([==[${name}]==] ${launcher}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${test}]==]"
        " --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT}"
        " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
      if(ENVIRONMENT)
        string(APPEND script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
      endif()
      if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        string(APPEND script " DISABLED TRUE")
      endif()
      string(APPEND script ")\n")
    endforeach()
  endforeach()
  file(WRITE "${CTEST_FILE}" "${script}")
endfunction()

orvane_list_tests_by_file()
cmake_policy(POP)
