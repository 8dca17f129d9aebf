# The configure-time check of PELO_ERP_URL, run in script mode:
#   cmake -DPELO_SOURCE_DIR=... -P erp_url_test.cmake
include("${PELO_SOURCE_DIR}/cmake/erp_url.cmake")

# Values a build accepts: https with the path /pelo, plain http to loopback
# only, and text that is no URL at all (the program stops at start with
# status 101 for it).
set(_accepted
  "https://erp.example.com/pelo"
  "HTTPS://ERP.Example.com:8443/pelo"
  "https://user:pw@erp.example.com/pelo?tab=1#top"
  "http://127.0.0.1:47392/pelo"
  "http://127.9.8.7/pelo"
  "http://localhost:8080/pelo"
  "http://[::1]:8080/pelo"
  "not a url"
  "erp.example.com/pelo")
# Values refused at configure time, each with the message that says what is
# expected.
set(_refused
  "http://erp.example.com/pelo"
  "http://127.0.0.1.evil.example/pelo"
  "http://localhost.evil.example/pelo"
  "http://127.0.0.1@evil.example/pelo"
  "ftp://erp.example.com/pelo"
  "file:///pelo"
  "https://erp.example.com/"
  "https://erp.example.com"
  "https://erp.example.com/pelo/"
  "https://erp.example.com/Pelo"
  "https://erp.example.com/other/pelo"
  "https://erp.example.com/pelo2"
  "javascript:alert(1)")

set(_failures 0)
foreach(_url IN LISTS _accepted)
  pelo_check_erp_url("${_url}" _error)
  if(_error)
    message(SEND_ERROR "refused `${_url}`: ${_error}")
    math(EXPR _failures "${_failures} + 1")
  endif()
endforeach()
foreach(_url IN LISTS _refused)
  pelo_check_erp_url("${_url}" _error)
  if(NOT _error MATCHES "^PELO_ERP_URL must be an https URL whose path is /pelo.*plain http only for a loopback address.*got `")
    message(SEND_ERROR "accepted `${_url}` (message: `${_error}`)")
    math(EXPR _failures "${_failures} + 1")
  endif()
endforeach()
if(_failures)
  message(FATAL_ERROR "${_failures} ERP address case(s) judged wrongly")
endif()
message(STATUS "every ERP address judged as expected")
