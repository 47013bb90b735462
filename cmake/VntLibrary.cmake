# Helpers shared by every library directory: one shared object per library whose sources are
# the files of its src/ folder, and one test program per library made of its tests/ folder.

# vnt_glob(<variable> <folder> <pattern> [RECURSE]): the files of a folder (and of its sub-folders)
# that match the pattern. A file added to or removed from one of those folders makes the next
# build run CMake again, so that no file is left out: the folders themselves are CMake's inputs,
# and a folder's time changes with the names in it. That check is a look at each folder's time,
# where a glob checked at build time walked the whole tree again before every build.
function(vnt_glob variable folder pattern)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  set(folders "")
  if(IS_DIRECTORY ${folder})
    set(folders ${folder})
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE files ${folder}/${pattern})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${folder}/*)
    foreach(entry ${entries})
      if(IS_DIRECTORY ${entry})
        list(APPEND folders ${entry})
      endif()
    endforeach()
  else()
    file(GLOB files ${folder}/${pattern})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folders})
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# vnt_add_library(<target> <output name> SHARED|MODULE [LINKS <libs...>])
function(vnt_add_library target output kind)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  vnt_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/src *.cpp RECURSE)
  add_library(${target} ${kind} ${sources})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} PREFIX "")
  if(kind STREQUAL "SHARED")
    set_target_properties(${target} PROPERTIES PREFIX "lib")
  endif()
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  if(VNT_LIBRARY_RESOLVES_ALL)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# vnt_unoptimised(<target>): a test's own code runs once per test, so optimising it buys nothing,
# while generating it optimised under the sanitizers took half the test build. The libraries it
# tests keep the build's optimisation. It is linked at a fixed address, too: test programs and their
# helpers start many times, and a position-independent one spent most of its start relocating the
# sanitizers' million pointers to its own records.
function(vnt_unoptimised target)
  target_compile_options(${target} PRIVATE -O0)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# vnt_add_tests(<test program> LINKS <libs...> [SHARDS <n>]): every tests/*.cpp of the calling
# directory in one GoogleTest program, which CTest runs whole in n processes, GoogleTest's shards,
# each with every n-th test. A process runs many tests because most of a sanitized test's cost is
# its process's start; and a test that leaves the process changed for the next one passes alone
# and fails here. A failure still names its test, and a process stopped at its time-out names the
# test it was running (build.sh's recap), as each test's start is printed. Each process gets the
# build's VNT_TIME_FACTOR, which stretches the limits within the tests as it does CTest's.
function(vnt_add_tests program)
  if(NOT VNT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "LINKS" ${ARGN})
  vnt_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/tests *.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${program} ${sources})
  # Batched so that gtest and the shared headers are parsed once per batch rather than per file.
  set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${program} PRIVATE vnt_testsupport ${ARG_LINKS})
  vnt_unoptimised(${program})
  # ThreadSanitizer runs a program five to fifteen times slower than the other builds.
  set(timeout 900)
  if(VNT_TSAN)
    set(timeout 3600)
  endif()
  math(EXPR timeout "${timeout} * ${VNT_TIME_FACTOR}")
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    set(name ${program}.${number}of${ARG_SHARDS})
    add_test(NAME ${name} COMMAND ${program})
    # Started before the short script and replay tests, which fill the gaps they leave.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} COST 10000
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard};VNT_TIME_FACTOR=${VNT_TIME_FACTOR}")
  endforeach()
endfunction()

# vnt_add_test_helpers(<prefix> LINKS <libs...>): each tests/helpers/<name>.cpp becomes a small
# program <prefix>_<name>, for tests that need a second process.
function(vnt_add_test_helpers prefix)
  if(NOT VNT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  vnt_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers *.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${prefix}_${name} ${source})
    target_include_directories(${prefix}_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/testsupport/include)
    target_link_libraries(${prefix}_${name} PRIVATE ${ARG_LINKS})
    vnt_unoptimised(${prefix}_${name})
  endforeach()
endfunction()
