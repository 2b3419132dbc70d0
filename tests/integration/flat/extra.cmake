# The flat tests also load the fake driver fixture for the loader's refusals.
add_dependencies(integration_flat zelfakedriver zelfakedriver_unloaded)
target_include_directories(integration_flat PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/fakedriver)
target_compile_definitions(integration_flat PRIVATE ZEL_FAKEDRIVER_DIR="${CMAKE_BINARY_DIR}/fakedriver")
# ... and fake client libraries for the client library's refusals.
add_dependencies(integration_flat fakeclients)
target_compile_definitions(integration_flat PRIVATE ZEL_FAKECLIENT_DIR="${CMAKE_BINARY_DIR}/fakeclient")
