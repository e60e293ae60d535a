# `lint` fails when a source file is not clang-formatted; `format` fixes them.
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  file(GLOB_RECURSE quorlin_format_files CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
       ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
       ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h ${PROJECT_SOURCE_DIR}/bench/*.c
       ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  add_custom_target(lint
    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${quorlin_format_files}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking formatting"
    VERBATIM)
  add_custom_target(format
    COMMAND ${CLANG_FORMAT} -i ${quorlin_format_files}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    VERBATIM)
endif()
