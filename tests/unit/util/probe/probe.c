/* A module for the module-lookup tests: its file name differs from its soname, and it is built
 * outside every library search path. */
__attribute__((visibility("default"))) int zelprobe_value(void) { return 4711; }
