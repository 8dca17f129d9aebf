# The Windows host (host/win32) and the Windows executable, for builds whose
# target is Windows. Included by the top-level CMakeLists.txt.

pelo_folder_library(pelo_host_win32 host/win32)
target_compile_definitions(pelo_host_win32 PUBLIC UNICODE _UNICODE NOMINMAX)
# System DLLs only; functions newer Windows versions add are looked up at
# run time (host/win32/win32_api.hpp).
target_link_libraries(pelo_host_win32 PUBLIC pelo_host comctl32 dwmapi shell32 ole32 oleaut32 uuid user32 gdi32
                      advapi32)

# The shipped program: a GUI-subsystem executable whose entry is wmain.
add_executable(VantorelPelo WIN32 app/main/main_win32.cpp $<TARGET_OBJECTS:pelo_assets_product>)
target_link_options(VantorelPelo PRIVATE -municode)
target_link_libraries(VantorelPelo PRIVATE pelo_app_core pelo_host_win32 pelo_win32_resources)
pelo_warnings(VantorelPelo)

# Tests of the host and of the executable that need windows: under Wine on a
# virtual display (tests/win32/wine_display.sh: a Wine prefix of their own,
# time limits on every step, Wine and Xvfb ended on exit). They share that
# prefix, so they never run at the same time.
if(PELO_BUILD_TESTS)
  add_executable(window_probe tests/win32/window_probe.cpp)
  pelo_warnings(window_probe)
  add_executable(win32_host_test tests/win32/host_test.cpp)
  target_link_libraries(win32_host_test PRIVATE pelo_host_win32 GTest::gtest_main)
  pelo_warnings(win32_host_test)

  set(_pelo_wine_gui "${PROJECT_BINARY_DIR}/wine-gui")
  add_test(NAME win32_host
           COMMAND bash "${PROJECT_SOURCE_DIR}/tests/win32/gui_test.sh" $<TARGET_FILE:win32_host_test> "${_pelo_wine_gui}")
  add_test(NAME win32_smoke
           COMMAND bash "${PROJECT_SOURCE_DIR}/tests/win32/smoke_test.sh" $<TARGET_FILE:VantorelPelo>
                   $<TARGET_FILE:window_probe> "${_pelo_wine_gui}")
  set_tests_properties(win32_host win32_smoke PROPERTIES TIMEOUT 900 RESOURCE_LOCK pelo_wine_gui)
endif()
