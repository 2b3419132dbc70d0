# The pool tests start a server of their own (restarted by one test) with scripts/local-server.
target_compile_definitions(integration_pool PRIVATE
  ZEL_LOCAL_SERVER="${PROJECT_SOURCE_DIR}/scripts/local-server")
find_package(Threads REQUIRED)
target_link_libraries(integration_pool PRIVATE Threads::Threads)
