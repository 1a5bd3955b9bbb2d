# Run by ctest: registers one test per GoogleTest suite of a test program, so the tests of a suite share one
# process instead of starting the program (Qt, the web engine) once per test.
# In: KV_PROGRAM (the test program), KV_AREA (its folder under tests/, the tests' name prefix).
if(NOT EXISTS "${KV_PROGRAM}")
  add_test("${KV_AREA}_NOT_BUILT" "${KV_AREA}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${KV_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 600)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${KV_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in column one ("Suite." or "Prefix/Suite.  # TypeParam = ..."); tests are indented.
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(name "${KV_AREA}.${suite}")
    add_test("${name}" "${KV_PROGRAM}" "--gtest_filter=${suite}.*")
    # A second line behind the test program's own scratch folders: never the user's HOME or XDG folders.
    set(home "${KV_WORKDIR}/test-home/${name}")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;HOME=${home};XDG_DATA_HOME=${home}/.local/share;XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_STATE_HOME=${home}/.local/state"
      WORKING_DIRECTORY "${KV_WORKDIR}")
  endif()
endforeach()
