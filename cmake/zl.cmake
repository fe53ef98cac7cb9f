# zl_library(NAME SOURCES... [DEPS targets...]): a static library of one layer.
function(zl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ZL_ROOT} ${PROJECT_BINARY_DIR}/generated)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# zl_test(NAME [SERIAL] SOURCES... DEPS targets...): one GoogleTest binary,
# registered with ctest. SERIAL: its tests measure real time, so ctest runs
# nothing beside them.
function(zl_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ZL_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  set(serial "")
  if(ARG_SERIAL)
    set(serial PROPERTIES RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    ${serial})
endfunction()

# zl_add_subfolders(): adds every subfolder of the calling folder that has a
# CMakeLists.txt of its own, in name order.
function(zl_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zl_bench(NAME SOURCES... DEPS targets...): one Google Benchmark binary in
# build/bench.
function(zl_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ZL_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# zl_fuzz(NAME SOURCES... [DEPS targets...]): one libFuzzer target in bin/.
# In the fuzz build every library is compiled with the fuzzer's coverage
# instrumentation and the sanitizers (see the top-level CMakeLists.txt), so a
# target links the layers it fuzzes.
function(zl_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ZL_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# zl_program(TARGET): an installed program. With ZL_STATIC_CXX_RUNTIME the
# C++ runtime (libstdc++, libgcc) is linked into it: a run then loads and
# relocates two shared libraries fewer, about a millisecond of every start.
# Off in the sanitizer and fuzz builds, whose runtimes must see the C++
# library's allocations.
option(ZL_STATIC_CXX_RUNTIME "Link the C++ runtime into the programs" OFF)
function(zl_program name)
  if(ZL_STATIC_CXX_RUNTIME AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ZL_FUZZ AND NOT EMSCRIPTEN)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
