# What the Windows cross build needs besides the compiler (see
# cmake/toolchain-mingw64.cmake and scripts/build-windows.sh):
#   - the native build's generators (PELO_NATIVE_TOOLS_DIR);
#   - nlohmann-json: a folder holding only a link to the system's headers, so
#     that glibc's headers in /usr/include never shadow mingw's;
#   - brotli: Debian's source package, fetched into this build folder;
#   - GoogleTest: the system's sources (/usr/src/googletest), compiled here;
#   - Wine to run the test programs (scripts/wine-run.sh, a prefix in this
#     build folder).

# ---- generators --------------------------------------------------------------
set(PELO_NATIVE_TOOLS_DIR "" CACHE PATH
    "Folder holding the native build's generators (the tools/ folder of a native build)")
set(_pelo_tools pelo_embed_files pelo_pack_assets pelo_png_to_rgba pelo_unicode_tables)
foreach(_tool IN LISTS _pelo_tools)
  if(NOT EXISTS "${PELO_NATIVE_TOOLS_DIR}/${_tool}")
    string(REPLACE ";" " " _all "${_pelo_tools}")
    message(FATAL_ERROR "The cross build runs the native generators, and ${_tool} is not in "
            "PELO_NATIVE_TOOLS_DIR (\"${PELO_NATIVE_TOOLS_DIR}\"). Build them natively first:\n"
            "  cmake -S . -B build -G Ninja && cmake --build build --target ${_all}\n"
            "then configure with -DPELO_NATIVE_TOOLS_DIR=build/tools (scripts/build-windows.sh does both).")
  endif()
  add_executable(${_tool} IMPORTED)
  set_target_properties(${_tool} PROPERTIES IMPORTED_LOCATION "${PELO_NATIVE_TOOLS_DIR}/${_tool}")
endforeach()

# ---- the executable's resources (resources/windows) ----------------------------------
enable_language(RC)

# ---- one unity build per target keeps the cold build cheap -------------------------
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
# Files whose file-local types other files' types name: GCC objects to that
# once they are included into a unity source, so they stay on their own.
set_source_files_properties(
  base/pattern_regexp.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# ---- nlohmann-json ---------------------------------------------------------------
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json is missing: apt-get install nlohmann-json3-dev")
endif()
set(_pelo_json_include "${CMAKE_BINARY_DIR}/third_party/json/include")
file(MAKE_DIRECTORY "${_pelo_json_include}")
if(NOT EXISTS "${_pelo_json_include}/nlohmann")
  file(CREATE_LINK /usr/include/nlohmann "${_pelo_json_include}/nlohmann" SYMBOLIC)
endif()
add_library(pelo_nlohmann_json INTERFACE)
target_include_directories(pelo_nlohmann_json SYSTEM INTERFACE "${_pelo_json_include}")
add_library(nlohmann_json::nlohmann_json ALIAS pelo_nlohmann_json)

# ---- brotli from Debian's source package ---------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)
pelo_debian_source(brotli _pelo_brotli_dir)
foreach(_part common dec enc)
  file(GLOB _src "${_pelo_brotli_dir}/c/${_part}/*.c")
  add_library(pelo_brotli${_part} STATIC ${_src})
  target_include_directories(pelo_brotli${_part} SYSTEM PUBLIC "${_pelo_brotli_dir}/c/include")
  # Its files share static names: one unit each.
  set_target_properties(pelo_brotli${_part} PROPERTIES UNITY_BUILD OFF)
  if(NOT _part STREQUAL "common")
    target_link_libraries(pelo_brotli${_part} PUBLIC pelo_brotlicommon)
  endif()
endforeach()
add_library(pelo_brotli INTERFACE)
target_link_libraries(pelo_brotli INTERFACE pelo_brotlidec pelo_brotlienc)

# ---- GoogleTest from the system's sources ------------------------------------------------
set(_pelo_gtest_src /usr/src/googletest)
if(PELO_BUILD_TESTS)
  if(NOT EXISTS "${_pelo_gtest_src}/googletest/src/gtest-all.cc")
    message(FATAL_ERROR "GoogleTest's sources are missing: apt-get install googletest")
  endif()
  add_library(pelo_gtest STATIC "${_pelo_gtest_src}/googletest/src/gtest-all.cc")
  target_include_directories(pelo_gtest SYSTEM PUBLIC "${_pelo_gtest_src}/googletest/include"
                             PRIVATE "${_pelo_gtest_src}/googletest")
  target_link_libraries(pelo_gtest PUBLIC Threads::Threads)
  add_library(pelo_gtest_main STATIC "${_pelo_gtest_src}/googletest/src/gtest_main.cc")
  target_link_libraries(pelo_gtest_main PUBLIC pelo_gtest)
  add_library(pelo_gmock STATIC "${_pelo_gtest_src}/googlemock/src/gmock-all.cc")
  target_include_directories(pelo_gmock SYSTEM PUBLIC "${_pelo_gtest_src}/googlemock/include"
                             PRIVATE "${_pelo_gtest_src}/googlemock")
  target_link_libraries(pelo_gmock PUBLIC pelo_gtest)
  add_library(GTest::gtest ALIAS pelo_gtest)
  add_library(GTest::gtest_main ALIAS pelo_gtest_main)
  add_library(GTest::gmock ALIAS pelo_gmock)
endif()

# ---- test programs run under Wine ------------------------------------------------------
set(PELO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the Windows test programs run in")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;${PELO_WINEPREFIX}")
