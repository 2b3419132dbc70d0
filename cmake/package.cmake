# The library as a package: what `cmake --install` puts where (GNUInstallDirs), the pkg-config
# file, the CMake package, and the Debian packages CPack makes from the three components
# (runtime: the library; dev: headers, link, .pc, CMake package; zelsql: the program).
include(CMakePackageConfigHelpers)

target_include_directories(zelmysql INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS zelmysql EXPORT zelmysqlTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)

set(zel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zelmysql)
install(EXPORT zelmysqlTargets NAMESPACE zelmysql:: DESTINATION ${zel_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelmysqlConfig.cmake.in
  ${CMAKE_BINARY_DIR}/zelmysqlConfig.cmake INSTALL_DESTINATION ${zel_cmake_dir})
# The soname changes with the major version only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zelmysqlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zelmysqlConfig.cmake ${CMAKE_BINARY_DIR}/zelmysqlConfigVersion.cmake
        DESTINATION ${zel_cmake_dir} COMPONENT dev)

# The .pc file finds its prefix from where it lies, so an installed tree can move.
file(RELATIVE_PATH ZEL_PC_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" ZEL_PC_PREFIX "${ZEL_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelmysql.pc.in ${CMAKE_BINARY_DIR}/zelmysql.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zelmysql.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)

# Debian packages, one a component: libzelmysql<major> (named after the soname), -dev, zelsql.
# Each description's first line is its synopsis.
set(zel_runtime_package libzelmysql${PROJECT_VERSION_MAJOR})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmysql)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zelmysql developers <zelmysql@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev zelsql)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${zel_runtime_package})
# The client library is loaded by file name, so no linker dependency names it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libmariadb3")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "database driver library for MySQL servers
 Host programs load libzelmysql, hand it connection properties and SQL, and read typed
 values back through a flat C interface or a driver object interface.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzelmysql-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${zel_runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "database driver library for MySQL servers (development files)
 Headers (zel/zel.h, zel/sqldriver.h), the link libzelmysql.so, the pkg-config file
 zelmysql.pc and the CMake package zelmysql.")
set(CPACK_DEBIAN_ZELSQL_PACKAGE_NAME zelsql)
set(CPACK_DEBIAN_ZELSQL_PACKAGE_SECTION database)
# zelsql loads the driver library at run time, which no linker dependency shows.
set(CPACK_DEBIAN_ZELSQL_PACKAGE_DEPENDS "${zel_runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_ZELSQL_DESCRIPTION "command-line client of the zelmysql driver
 Runs SQL from the command line, scripts or an interactive prompt through the zelmysql
 driver and prints results as tables, tab-separated, CSV, JSON or one column a line.")
include(CPack)
