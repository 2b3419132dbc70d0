# A small module whose file name (libzelprobe.so) differs from its soname, for the module lookup
# tests; it is loaded by the test itself from its own folder.
add_library(zel_util_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/probe.c)
set_target_properties(zel_util_probe PROPERTIES
  OUTPUT_NAME zelprobe
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/unit/util/probe
  NO_SONAME ON)
target_link_options(zel_util_probe PRIVATE -Wl,-soname,libzelprobe-other.so.7)
add_dependencies(unit_${layer} zel_util_probe)
target_compile_definitions(unit_${layer} PRIVATE
  ZEL_UTIL_PROBE_PATH="$<TARGET_FILE:zel_util_probe>")
