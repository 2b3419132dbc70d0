# The metadata tests also load the fixture driver with a metadata object.
add_dependencies(integration_metadata zel_metadriver)
target_compile_definitions(integration_metadata PRIVATE
  ZEL_METADRIVER_PATH="$<TARGET_FILE:zel_metadriver>")
