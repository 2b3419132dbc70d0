# The symbol test reads the built driver library.
add_dependencies(unit_${layer} zelmysql)

# The public header used from C alone, linked against the built library.
add_executable(zel_c_api_test ${CMAKE_CURRENT_LIST_DIR}/c/c_api_test.c)
set_target_properties(zel_c_api_test PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                                                C_EXTENSIONS OFF)
target_compile_options(zel_c_api_test PRIVATE -pedantic-errors)
target_include_directories(zel_c_api_test PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(zel_c_api_test PRIVATE zelmysql)
add_test(NAME exports.c_api COMMAND zel_c_api_test)
set_tests_properties(exports.c_api PROPERTIES LABELS unit)
