# brantis_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [QT])
# One GoogleTest executable, its tests registered with CTest one by one. It takes GoogleTest's
# precompiled headers (tests/support) unless QT says it is a Qt program: Qt compiles those
# as position-independent code, which the precompiled headers are not.
include(GoogleTest OPTIONAL)
function(brantis_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT BRANTIS_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET brantis_test_headers AND NOT T_QT)
    target_precompile_headers(${T_NAME} REUSE_FROM brantis_test_headers)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# brantis_find_python(<variable> <module>...)
# Sets <variable> to a python3 that imports every module, or to "" when none does. The first
# python3 on the path may be one without them (a user's own installation), so the system's
# interpreter is tried next.
function(brantis_find_python variable)
  find_package(Python3 COMPONENTS Interpreter)
  list(JOIN ARGN ", " modules)
  set(found "")
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    if(NOT found AND EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import ${modules}"
                      RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
      if(missing EQUAL 0)
        set(found ${candidate})
      endif()
    endif()
  endforeach()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()
