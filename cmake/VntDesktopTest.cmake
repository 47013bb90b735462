# vnt_desktop_test(<name> <script> <timeout>): the desktop script <script>, given the folder of the
# programs, as the test <name>; status 77 (a tool missing) skips it. <timeout>, in seconds, guards
# against a hang on a machine as busy as the one it was measured on; VNT_TIME_FACTOR stretches it
# for a slower one. The script gets the limit in VNT_TEST_TIMEOUT, to stop itself
# before it, say on which step, keep its screen and logs and clean up, and the factor, which
# stretches its own limits.
function(vnt_desktop_test name script timeout)
  math(EXPR limit "${timeout} * ${VNT_TIME_FACTOR}")
  add_test(NAME ${name} COMMAND ${script} ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${limit}
    ENVIRONMENT "VNT_TEST_TIMEOUT=${limit};VNT_TIME_FACTOR=${VNT_TIME_FACTOR}")
endfunction()
