# Writes the source of AddOpenCLKernelSources: every program of Programs.txt, preprocessed into one
# self-contained text and cut into pieces. Run in this folder; set COMPILER, COMPILER_ID and OUTPUT.
cmake_minimum_required(VERSION 3.25)

set(linesPerPiece 21)

set(options -E -x c++ -std=c++20 -undef -iquote prelude -iquote shared)
if(COMPILER_ID STREQUAL "GNU")
    # Or every token that comes out of a Boost macro gets a line marker of its own.
    list(APPEND options -ftrack-macro-expansion=0)
endif()

function(preprocess name result)
    file(GLOB source RELATIVE ${CMAKE_CURRENT_LIST_DIR} */${name}.cl)
    if(NOT source)
        message(FATAL_ERROR "Programs.txt names ${name}, but there is no ${name}.cl")
    endif()
    execute_process(COMMAND ${COMPILER} ${options} ${source}
        OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)

    # Of a run of line markers only the last has text after it. It stays, as a standard #line, so
    # that the OpenCL compiler's messages point into our files.
    set(marker "# [0-9]+ \"[^\n]*\n")
    string(REGEX REPLACE "\n[ \n]*\n(# [0-9])" "\n\\1" text "${text}")
    string(REGEX REPLACE "(${marker})+" "\\1" text "${text}")
    string(REGEX REPLACE "# ([0-9]+ \"[^\"]*\")[^\n]*" "#line \\1" text "${text}")

    string(REPLACE "#pragma deferred " "#" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

string(REPEAT "[^\n]*\n" ${linesPerPiece} wholePiece)
set(open "    sources.AddKernelString(R\"cl(")
set(close ")cl\");\n")

file(STRINGS Programs.txt names REGEX "^[^#]")
set(calls "")
foreach(name ${names})
    preprocess(${name} text)
    string(REGEX REPLACE "(${wholePiece})" "\\1${close}${open}" pieces "${text}")
    string(REPLACE "${open}${close}" "" pieces "${open}${pieces}${close}")
    string(APPEND calls "    sources.AddKernel(\"${name}\");\n${pieces}")
endforeach()

file(WRITE ${OUTPUT}
    "// Written by EmbedPrograms.cmake.\n"
    "#include \"engine/gpu/kernels/OpenCLKernels.h\"\n\n"
    "void AddOpenCLKernelSources(HX::OpenCLModuleSources& sources)\n{\n${calls}}\n")
