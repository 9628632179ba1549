# Language, warnings, sanitizers and the tools that speed a build up.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_CHECKED "-O1 -g1 -fno-omit-frame-pointer")

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

include_directories(${PROJECT_SOURCE_DIR})

# -fPIC for executables too, so that every target can share one precompiled header.
add_compile_options(-fPIC -pipe -ffp-contract=off -fno-math-errno -fno-semantic-interposition)
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -Wno-psabi)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unique symbol would pin the plug-in in memory, and unloading must run its destructors.
    add_compile_options(-fno-gnu-unique -Werror)
    # g++ 12 reports these inside std::string and std::vector where nothing is wrong.
    add_compile_options(-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
    if(TOVALINE_SANITIZE)
        add_compile_options(-Wno-maybe-uninitialized -Wno-array-bounds)
    endif()
else()
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

if(TOVALINE_SANITIZE)
    add_compile_options(-fsanitize=${TOVALINE_SANITIZE} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TOVALINE_SANITIZE})
endif()

find_program(CCACHE ccache)
if(CCACHE)
    # Relative paths let several checkouts share one cache; the sloppiness admits precompiled headers.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
endif()

find_program(MOLD mold)
if(MOLD AND NOT TOVALINE_FUZZERS)
    add_link_options(-fuse-ld=mold)
endif()
