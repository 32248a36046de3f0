# tk_target_name(<folder> <out>): "engine/regmodel" -> "tk_engine_regmodel"
function(tk_target_name folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} "tk_${name}" PARENT_SCOPE)
endfunction()

# One library per source folder, from every .cpp in it (not below it): static,
# or shared with TK_SHARED_LIBS (the sanitizer builds, whose two hundred test
# executables would otherwise each carry a copy of the instrumented code).
# A folder without sources yet has no target; its dependants skip it.
function(tk_folder_library folder deps)
  tk_target_name(${folder} target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(TK_SHARED_LIBS)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  set(kept "")
  foreach(dep IN LISTS deps)
    if(TARGET ${dep} OR dep MATCHES "::")
      list(APPEND kept ${dep})
    endif()
  endforeach()
  target_link_libraries(${target} PUBLIC ${kept})
  if(deps MATCHES "Qt6::")
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(TK_CHECK_HEADERS)
    tk_header_check(${folder} ${target})
  endif()
  set(TK_LIBRARY_TARGETS ${TK_LIBRARY_TARGETS} ${target} PARENT_SCOPE)
endfunction()

# tk_header_check(<folder> <library>): compiles every header of the folder
# alone, in a translation unit of its own that includes it twice, with the
# library's include paths and dependencies. A header that leans on what its
# includer happened to include first, or that lacks #pragma once, fails the
# build. Target <library>_headers, part of the default build.
function(tk_header_check folder library)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(NOT headers)
    return()
  endif()
  set(units "")
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${header}" stem)
    set(unit ${CMAKE_BINARY_DIR}/header_check/${stem}.cpp)
    file(CONFIGURE OUTPUT ${unit}
      CONTENT "// Compiles ${header} on its own.\n#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND units ${unit})
  endforeach()
  add_library(${library}_headers OBJECT ${units})
  target_link_libraries(${library}_headers PRIVATE ${library})
endfunction()

# tk_folder_tests(<folder>): one test executable per tests/<folder>/*_test.cpp,
# linked to the folder's library and the shared test support. With
# TK_TESTS_THREADS_ONLY only files holding a "...Threads" suite or test are
# built (the ThreadSanitizer build runs just those).
function(tk_folder_tests folder)
  tk_target_name(${folder} lib)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(src IN LISTS tests)
    if(TK_TESTS_THREADS_ONLY)
      file(STRINGS ${src} threaded REGEX "TEST(_F|_P)?\\([^)]*Threads")
      if(NOT threaded)
        continue()
      endif()
    endif()
    get_filename_component(stem ${src} NAME_WE)
    string(REPLACE "/" "_" prefix "${folder}")
    set(exe "${prefix}_${stem}")
    add_executable(${exe} ${src})
    if(TARGET ${lib})
      target_link_libraries(${exe} PRIVATE ${lib})
    endif()
    if(folder IN_LIST TK_QT_FOLDERS)
      # Widget tests: an offscreen application around the test run.
      target_link_libraries(${exe} PRIVATE tk_test_support tk_qt_test_main GTest::gmock Threads::Threads)
      set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    else()
      target_link_libraries(${exe} PRIVATE tk_test_support GTest::gmock GTest::gtest_main Threads::Threads)
    endif()
    target_compile_definitions(${exe} PRIVATE
      TK_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data/${folder}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TK_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
  endforeach()
endfunction()
