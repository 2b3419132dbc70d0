# The command tests fail single allocations of the layer: calls to the C allocators from the
# linked objects go through wrappers in comm_columns_test.cpp, which pass everything else on.
target_link_options(unit_mysql PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=strdup)
# The settings tests compare the README's settings list with the table.
target_compile_definitions(unit_mysql PRIVATE ZEL_README_PATH="${PROJECT_SOURCE_DIR}/README.md")
