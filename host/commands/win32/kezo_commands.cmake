# The Win32 build of the host file commands as the library `kezo_commands`, for the Windows
# projects that include this file (the commands' own tests, kezo-cli.exe).
set(kezo_commands_dir ${CMAKE_CURRENT_LIST_DIR}/..)

# nlohmann-json is header-only; expose its folder alone, never the host's
# /usr/include, whose C library headers would shadow mingw's.
set(kezo_json_include ${CMAKE_CURRENT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${kezo_json_include})
file(CREATE_LINK /usr/include/nlohmann ${kezo_json_include}/nlohmann SYMBOLIC)

option(KEZO_WERROR "Treat warnings as errors" OFF)
# -Wno-restrict: GCC 12 reports false overlaps in std::string at -O3 (its bug 105329).
set(KEZO_WIN32_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wno-restrict $<$<BOOL:${KEZO_WERROR}>:-Werror>)

add_library(kezo_commands STATIC
  ${kezo_commands_dir}/src/command_handler.cpp
  ${kezo_commands_dir}/src/decode_log_text.cpp
  ${kezo_commands_dir}/src/log_files.cpp
  ${kezo_commands_dir}/src/os_win32.cpp)
# The core's UTF-8 rule is a header: its folder alone, no library.
target_include_directories(kezo_commands PUBLIC ${kezo_commands_dir}/include
  ${kezo_commands_dir}/../result/include ${kezo_commands_dir}/../../analysis/include PRIVATE ${kezo_commands_dir}/src)
target_include_directories(kezo_commands SYSTEM PUBLIC ${kezo_json_include})
target_compile_options(kezo_commands PRIVATE ${KEZO_WIN32_WARNINGS})
target_link_libraries(kezo_commands PUBLIC shell32 ole32 uuid)
