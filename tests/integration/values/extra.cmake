# The value tests read through both host interfaces: the flat one's helpers come along.
target_sources(integration_values PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/flat/flatenv.cpp)
target_include_directories(integration_values PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/flat)
# Cases leave their trailing fields (message parts, precision) to the defaults.
target_compile_options(integration_values PRIVATE -Wno-missing-field-initializers)
# The comparison with the server's own client runs zelsql as a subprocess.
add_dependencies(integration_values zelsql)
target_compile_definitions(integration_values PRIVATE ZELSQL_PROGRAM="$<TARGET_FILE:zelsql>")
