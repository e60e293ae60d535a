# Under Wine each test binary runs as one test: a Wine start per test case
# would cost more than the tests themselves.
add_executable(quorlin_kernel_win_tests windows/kernel_win_test.cpp)
target_link_libraries(quorlin_kernel_win_tests PRIVATE quorlin_kernel GTest::gmock GTest::gtest_main)

foreach(test_binary IN LISTS quorlin_shared_tests ITEMS quorlin_kernel_win_tests)
  add_test(NAME ${test_binary} COMMAND ${test_binary})
endforeach()
