# The outside libraries. scripts/packages.txt names the Debian packages that hold them.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED COMPONENTS thread)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(Libav REQUIRED IMPORTED_TARGET
    libavcodec libavformat libavutil libswscale libswresample)
pkg_check_modules(OpenGL REQUIRED IMPORTED_TARGET opengl egl glu)

link_libraries(Threads::Threads fmt::fmt ${CMAKE_DL_LIBS})

# Outside references, for tests and benchmarks only.
if(TOVALINE_TESTS OR TOVALINE_BENCHMARKS)
    find_package(GTest REQUIRED)
    find_package(ZLIB REQUIRED)
    find_package(OpenSSL REQUIRED)
    pkg_check_modules(Gmp REQUIRED IMPORTED_TARGET gmp)
    find_library(OPENCOLORIO OpenColorIO REQUIRED)
    find_library(LIBYUV yuv REQUIRED)
endif()
if(TOVALINE_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
