# The connection tests also load the fake client libraries.
add_dependencies(integration_conn fakeclients)
target_include_directories(integration_conn PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/fakeclient)
target_compile_definitions(integration_conn PRIVATE
  ZEL_FAKECLIENT_DIR="${CMAKE_BINARY_DIR}/fakeclient"
  ZEL_LOCAL_SERVER="${PROJECT_SOURCE_DIR}/scripts/local-server")
list(JOIN ZEL_FAKECLIENT_REQUIRED "," zel_fake_required)
target_compile_definitions(integration_conn PRIVATE ZEL_FAKECLIENT_REQUIRED="${zel_fake_required}")
