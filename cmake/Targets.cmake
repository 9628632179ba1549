# How a folder becomes a target. Each function takes the sources of the calling folder and of its
# subfolders; a subfolder with a CMakeLists.txt of its own is left out and added as its own target.
#
#   tovaline_library(NAME [DEPENDS ...])            a static library
#   tovaline_platform_layer(NAME [DEPENDS ...])     a share of the shared library "platform"
#   tovaline_test(NAME [THREADED] [SHARDS N] [COST SECONDS] [DEPENDS ...] [NEEDS ...])
#   tovaline_benchmark(NAME [DEPENDS ...] [NEEDS ...])
#   tovaline_fuzzer(NAME SOURCE [DEPENDS ...] [NEEDS ...])
#
# DEPENDS are linked. NEEDS are only built first: the plug-in, or a program that is started.

# A file named *.simd.cpp is compiled once for each of these builds (engine/foundation/simd/).
set(TOVALINE_SIMD_BUILDS Sse2 Sse41 Avx Avx2)
set(TOVALINE_SIMD_FLAGS_Sse2 -msse2)
set(TOVALINE_SIMD_FLAGS_Sse41 -msse4.1)
set(TOVALINE_SIMD_FLAGS_Avx -mavx)
set(TOVALINE_SIMD_FLAGS_Avx2 -mavx2 -mfma -mf16c)

function(tovaline_precompiled_header name)
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/Precompiled.cpp)
    target_precompile_headers(${name} PRIVATE
        <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring>
        <filesystem> <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view>
        <thread> <unordered_map> <vector> <fmt/format.h> ${ARGN})
endfunction()

tovaline_precompiled_header(precompiled)
if(TOVALINE_TESTS)
    tovaline_precompiled_header(precompiled_tests <fstream> <random> <gtest/gtest.h>)
    target_link_libraries(precompiled_tests PRIVATE GTest::gtest)
endif()

# Adds the nearest subfolders, at any depth, that have a CMakeLists.txt.
function(tovaline_add_subfolders)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CMakeLists.txt)
    list(REMOVE_ITEM lists CMakeLists.txt)
    list(TRANSFORM lists REPLACE "/CMakeLists.txt$" "")
    set(folders ${lists})
    foreach(folder ${lists})
        list(FILTER folders EXCLUDE REGEX "^${folder}/")
    endforeach()
    foreach(folder ${folders})
        add_subdirectory(${folder})
    endforeach()
    set(ownFolders ${folders} PARENT_SCOPE)
endfunction()

function(tovaline_add_kernels target)
    foreach(build ${TOVALINE_SIMD_BUILDS})
        set(objects ${target}_${build})
        add_library(${objects} OBJECT ${ARGN})
        target_compile_options(${objects} PRIVATE ${TOVALINE_SIMD_FLAGS_${build}})
        target_compile_definitions(${objects} PRIVATE KESTRINE_SIMD_BUILD=${build})
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
        set_property(GLOBAL APPEND PROPERTY TOVALINE_KERNEL_OBJECTS $<TARGET_OBJECTS:${objects}>)
    endforeach()
endfunction()

function(tovaline_add_folder_sources target header)
    tovaline_add_subfolders()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
    foreach(folder ${ownFolders})
        list(FILTER sources EXCLUDE REGEX "^${folder}/")
    endforeach()
    set(kernels ${sources})
    list(FILTER kernels INCLUDE REGEX "\\.simd\\.cpp$")
    list(FILTER sources EXCLUDE REGEX "\\.simd\\.cpp$")
    target_sources(${target} PRIVATE ${sources})
    target_precompile_headers(${target} REUSE_FROM ${header})
    if(kernels)
        tovaline_add_kernels(${target} ${kernels})
    endif()
endfunction()

function(tovaline_library name)
    cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
    add_library(${name} STATIC)
    tovaline_add_folder_sources(${name} precompiled)
    target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
endfunction()

# Everything in a layer is visible to the users of the shared library; layers may call one another.
function(tovaline_platform_layer name)
    cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
    add_library(${name} OBJECT)
    tovaline_add_folder_sources(${name} precompiled_platform)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default)
    target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
    target_link_libraries(platform PRIVATE ${name})
endfunction()

function(tovaline_link_program name)
    cmake_parse_arguments(arg "" "" "DEPENDS;NEEDS" ${ARGN})
    target_link_libraries(${name} PRIVATE ${arg_DEPENDS})
    if(arg_NEEDS)
        add_dependencies(${name} ${arg_NEEDS})
    endif()
endfunction()

# THREADED marks a program with suites named *Threads*: they alone run under ThreadSanitizer.
# SHARDS spreads a slow program over several processes. COST, about the seconds that each process
# takes, lets CTest start the slowest first on a build that has not run its tests yet.
function(tovaline_test name)
    cmake_parse_arguments(arg "THREADED" "SHARDS;COST" "DEPENDS;NEEDS" ${ARGN})
    add_executable(${name})
    tovaline_add_folder_sources(${name} precompiled_tests)
    tovaline_link_program(${name} DEPENDS test_main ${arg_DEPENDS} NEEDS ${arg_NEEDS})

    if(TOVALINE_SANITIZE STREQUAL "thread")
        if(arg_THREADED)
            add_test(NAME ${name} COMMAND ${name} --gtest_filter=*Threads*)
            add_dependencies(threaded_tests ${name})
        endif()
    elseif(arg_SHARDS)
        foreach(shard RANGE 1 ${arg_SHARDS})
            math(EXPR index "${shard} - 1")
            add_test(NAME ${name}.${shard} COMMAND ${name})
            set_tests_properties(${name}.${shard} PROPERTIES
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${index}")
            if(arg_COST)
                set_tests_properties(${name}.${shard} PROPERTIES COST ${arg_COST})
            endif()
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
endfunction()

function(tovaline_benchmark name)
    cmake_parse_arguments(arg "" "" "DEPENDS;NEEDS" ${ARGN})
    add_executable(${name})
    tovaline_add_folder_sources(${name} precompiled)
    tovaline_link_program(${name} DEPENDS bench_main ${arg_DEPENDS} NEEDS ${arg_NEEDS})
    add_dependencies(benchmarks ${name})
endfunction()

# Seeds may lie in a folder NAME.seeds beside the source, and a dictionary in NAME.dict.
function(tovaline_fuzzer name source)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    tovaline_link_program(${name} ${ARGN})
    add_dependencies(fuzzers ${name})
endfunction()
