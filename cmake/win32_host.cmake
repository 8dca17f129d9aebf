# The Windows host (host/win32) and the Windows executable, for builds whose
# target is Windows. Included by the top-level CMakeLists.txt.

pelo_folder_library(pelo_host_win32 host/win32)
target_compile_definitions(pelo_host_win32 PUBLIC UNICODE _UNICODE NOMINMAX)
# System DLLs only; functions newer Windows versions add are looked up at
# run time (host/win32/win32_api.hpp).
target_link_libraries(pelo_host_win32 PUBLIC pelo_host comctl32 dwmapi shell32 ole32 oleaut32 uuid user32 gdi32
                      advapi32 version shlwapi)

# The shipped program: a GUI-subsystem executable whose entry is wmain.
# Its resources (icon group, version block, manifest) are resources/windows'.
add_executable(VantorelPelo WIN32 app/main/main_win32.cpp $<TARGET_OBJECTS:pelo_assets_product>
                                  $<TARGET_OBJECTS:pelo_win32_resources>)
target_link_options(VantorelPelo PRIVATE -municode)
target_link_libraries(VantorelPelo PRIVATE pelo_app_core pelo_host_win32)
pelo_warnings(VantorelPelo)

