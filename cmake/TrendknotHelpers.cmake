# tk_target_name(<folder> <out>): "engine/regmodel" -> "tk_engine_regmodel"
function(tk_target_name folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} "tk_${name}" PARENT_SCOPE)
endfunction()

# One static library per source folder, from every .cpp in it (not below it).
# A folder without sources yet has no target; its dependants skip it.
function(tk_folder_library folder deps)
  tk_target_name(${folder} target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  set(kept "")
  foreach(dep IN LISTS deps)
    if(TARGET ${dep} OR dep MATCHES "::")
      list(APPEND kept ${dep})
    endif()
  endforeach()
  target_link_libraries(${target} PUBLIC ${kept})
  set(TK_LIBRARY_TARGETS ${TK_LIBRARY_TARGETS} ${target} PARENT_SCOPE)
endfunction()

# tk_folder_tests(<folder>): one test executable per tests/<folder>/*_test.cpp,
# linked to the folder's library and the shared test support.
function(tk_folder_tests folder)
  tk_target_name(${folder} lib)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    string(REPLACE "/" "_" prefix "${folder}")
    set(exe "${prefix}_${stem}")
    add_executable(${exe} ${src})
    if(TARGET ${lib})
      target_link_libraries(${exe} PRIVATE ${lib})
    endif()
    target_link_libraries(${exe} PRIVATE tk_test_support GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
      TK_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data/${folder}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TK_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
  endforeach()
endfunction()
