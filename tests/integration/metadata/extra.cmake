# The metadata tests also load the fixture driver with a metadata object.
add_dependencies(integration_metadata zel_metadriver)
target_compile_definitions(integration_metadata PRIVATE
  ZEL_METADRIVER_PATH="$<TARGET_FILE:zel_metadriver>")
# The MySQL driver's own metadata is read through the flat helpers of the flat tests.
target_sources(integration_metadata PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/flat/flatenv.cpp)
target_include_directories(integration_metadata PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/flat)
