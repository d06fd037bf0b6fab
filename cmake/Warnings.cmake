# The warnings every C++ source of the project is compiled with, whatever the target and compiler
# (g++ natively, clang for fuzzing, emscripten's clang, mingw-w64's g++). The top-level
# CMakeLists.txt includes this once, after any third-party folder and before the project's own.
option(KEZO_WERROR "Treat warnings as errors" OFF)

set(KEZO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false overlaps in std::string at -O3 (its bug 105329).
  list(APPEND KEZO_WARNINGS -Wno-restrict)
endif()
if(KEZO_WERROR)
  list(APPEND KEZO_WARNINGS -Werror)
endif()
# C++ only: the Windows resource compiler takes no warning flags.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${KEZO_WARNINGS}>")
