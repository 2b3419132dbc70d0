# The library-call failure tests load the failing client library as the driver's client library.
add_dependencies(integration_libfail failclient)
target_include_directories(integration_libfail PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/failclient)
target_compile_definitions(integration_libfail PRIVATE
  ZEL_FAILCLIENT_LIBRARY="$<TARGET_FILE:failclient>")
