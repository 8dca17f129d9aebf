# Sources of C libraries from Debian's source packages, for builds that cannot
# use the system's binaries (the Windows cross build). Fetched once into the
# build folder by scripts/fetch-debian-source.sh (apt verifies them against
# the archive's signed index); the machine's apt configuration is not changed.

# Sets `out_var` to the unpacked source folder of `package` (Debian's patches
# applied), fetching it on first use.
function(pelo_debian_source package out_var)
  set(_root "${CMAKE_BINARY_DIR}/debian-src")
  set(_record "${_root}/${package}.dir")
  if(NOT EXISTS "${_record}")
    message(STATUS "Fetching Debian's source package ${package}")
    execute_process(
      COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh" "${package}" "${_root}"
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_record}")
      message(FATAL_ERROR "Could not fetch Debian's source package ${package} (see above)")
    endif()
  endif()
  file(READ "${_record}" _dir)
  string(STRIP "${_dir}" _dir)
  if(NOT IS_DIRECTORY "${_dir}")
    message(FATAL_ERROR "${_record} names ${_dir}, which is gone: delete ${_record} to fetch again")
  endif()
  set(${out_var} "${_dir}" PARENT_SCOPE)
endfunction()
