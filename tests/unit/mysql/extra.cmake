# The command tests fail single allocations of the layer: calls to the C allocators from the
# linked objects go through wrappers in comm_columns_test.cpp, which pass everything else on.
target_link_options(unit_mysql PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=strdup)
