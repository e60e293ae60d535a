# Under Wine each test binary runs as one test: a Wine start per test case
# would cost more than the tests themselves.
add_executable(quorlin_kernel_win_tests windows/kernel_win_test.cpp)
target_link_libraries(quorlin_kernel_win_tests PRIVATE quorlin_kernel GTest::gmock GTest::gtest_main)

foreach(test_binary IN LISTS quorlin_shared_tests ITEMS quorlin_kernel_win_tests)
  add_test(NAME ${test_binary} COMMAND ${test_binary})
endforeach()

add_test(NAME quorlin_inject_end_to_end_win
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/inject_end_to_end.sh
                 $<TARGET_FILE_DIR:quorlin-inject>)
set_tests_properties(quorlin_inject_end_to_end_win PROPERTIES RESOURCE_LOCK game_names)

add_test(NAME quorlin_doc_examples_win
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/doc_examples.sh $<TARGET_FILE_DIR:quorlin-inject>)
set_tests_properties(quorlin_doc_examples_win PROPERTIES RESOURCE_LOCK game_names)

add_executable(window_driver windows/window_driver.cpp)
target_link_options(window_driver PRIVATE -municode)
add_test(NAME quorlin_window_win
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/window_test.sh $<TARGET_FILE_DIR:quorlin>)
set_tests_properties(quorlin_window_win PROPERTIES RESOURCE_LOCK game_names)

# Built with the Windows programs so that it cannot rot; run only by make bench.
add_executable(exchange_bench_win ${PROJECT_SOURCE_DIR}/bench/windows/exchange_bench_win.cpp)
target_include_directories(exchange_bench_win PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(exchange_bench_win PRIVATE quorlin_link)

add_executable(quorlin_drill_win_tests windows/drills_win_test.cpp)
target_link_libraries(quorlin_drill_win_tests PRIVATE quorlin_link psapi GTest::gtest)
target_include_directories(quorlin_drill_win_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(quorlin_drill_win_tests PRIVATE
                           QUORLIN_STANDIN_PATH="$<TARGET_FILE:quorlin-standin>")
add_dependencies(quorlin_drill_win_tests quorlin-standin)
add_test(NAME quorlin_drill_win_tests COMMAND quorlin_drill_win_tests)
set_tests_properties(quorlin_drill_win_tests PROPERTIES RESOURCE_LOCK game_names TIMEOUT 600)

# Built with the Windows programs so that it cannot rot; run only by make bench.
add_executable(pane_bench_win ${PROJECT_SOURCE_DIR}/bench/windows/pane_bench_win.cpp)
target_include_directories(pane_bench_win PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(pane_bench_win PRIVATE quorlin_app quorlin_toolkit_native)
add_executable(kernel32_call ${PROJECT_SOURCE_DIR}/bench/clients/kernel32_call.c)
add_executable(editor_bench_win ${PROJECT_SOURCE_DIR}/bench/windows/editor_bench_win.cpp)
target_include_directories(editor_bench_win PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(editor_bench_win PRIVATE quorlin_app quorlin_toolkit_native)

add_executable(colouring_bench_win ${PROJECT_SOURCE_DIR}/bench/windows/colouring_bench_win.cpp)
target_include_directories(colouring_bench_win PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(colouring_bench_win PRIVATE quorlin_app quorlin_toolkit_native)

# The Linux programs with --wine reach the stand-in in the prefix through
# quorlin-bridge.exe; make test-windows builds the linux preset first.
set(QUORLIN_LINUX_BIN ${PROJECT_SOURCE_DIR}/build/linux/bin CACHE PATH
    "The Linux build's programs, for the tests of the bridge")
add_test(NAME quorlin_wine_bridge
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_bridge_test.sh ${QUORLIN_LINUX_BIN}
                 $<TARGET_FILE_DIR:quorlin-bridge>)
set_tests_properties(quorlin_wine_bridge PROPERTIES RESOURCE_LOCK game_names)

# The README's session under Wine, in a new prefix of its own, and the
# players' zip as the README describes it.
add_test(NAME quorlin_readme_wine_session
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/readme_wine_session.sh ${QUORLIN_LINUX_BIN}
                 ${PROJECT_SOURCE_DIR}/README.md)
add_test(NAME quorlin_windows_zip
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_zip_test.sh
                 ${PROJECT_SOURCE_DIR}/README.md)
