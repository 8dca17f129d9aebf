# The ERP address a build is made for (PELO_ERP_URL), checked when the build
# is configured: an https URL whose path is /pelo, or plain http to a loopback
# address (the demo page and the tests). A value that is not a URL at all (no
# scheme) is left to the program, which stops at start with status 101.
#
# pelo_check_erp_url(URL OUT_VAR): OUT_VAR is empty when URL will do, else the
# message that says what is expected. Usable in script mode (cmake -P).
function(pelo_check_erp_url url out_var)
  set(${out_var} "" PARENT_SCOPE)
  if(NOT url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:")
    return()  # not a URL: the start-up's own failure (status 101) reports it
  endif()
  set(_expected "PELO_ERP_URL must be an https URL whose path is /pelo, such as https://erp.your-company.example/pelo (plain http only for a loopback address, such as http://127.0.0.1:8080/pelo); got `${url}`")
  string(TOLOWER "${url}" _lower)
  if(_lower MATCHES "^(https?)://([^/?#]+)(/[^?#]*)?([?#].*)?$")
    set(_scheme "${CMAKE_MATCH_1}")
    set(_authority "${CMAKE_MATCH_2}")
    set(_path "${CMAKE_MATCH_3}")
  else()
    set(${out_var} "${_expected}" PARENT_SCOPE)
    return()
  endif()
  # The path as written: "/pelo" exactly (case matters in paths).
  string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]+" "" _written "${url}")
  string(REGEX REPLACE "[?#].*$" "" _written "${_written}")
  if(NOT _written STREQUAL "/pelo")
    set(${out_var} "${_expected}" PARENT_SCOPE)
    return()
  endif()
  if(_scheme STREQUAL "http")
    # The host: no user information, no port.
    string(REGEX REPLACE "^.*@" "" _host "${_authority}")
    if(_host MATCHES "^(\\[[^]]*\\])")
      set(_host "${CMAKE_MATCH_1}")
    else()
      string(REGEX REPLACE ":[0-9]*$" "" _host "${_host}")
    endif()
    if(NOT (_host STREQUAL "localhost" OR _host STREQUAL "[::1]" OR
            _host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$"))
      set(${out_var} "${_expected}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
