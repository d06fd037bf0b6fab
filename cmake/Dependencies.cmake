# Libraries that several folders use, found once for the whole tree.
enable_testing()
# The core for the pages needs nothing beyond the standard library.
if(KEZO_TARGET STREQUAL "wasm")
  return()
endif()

if(KEZO_TARGET STREQUAL "windows")
  # nlohmann-json is header-only; expose its folder alone, never the build machine's /usr/include,
  # whose C library headers would shadow mingw's.
  set(json_include ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_include})
else()
  find_package(nlohmann_json 3 REQUIRED)
endif()

if(NOT KEZO_BUILD_TESTS)
  return()
endif()
if(KEZO_TARGET STREQUAL "windows")
  # GoogleTest from Debian's sources, built with the cross compiler; it names its targets GTest::.
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need GoogleTest's sources (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
