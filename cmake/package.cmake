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

# The .pc file names its prefix as an absolute path, written when it is installed (the prefix of
# `cmake --install --prefix`, /usr in the Debian packages): pkg-config leaves out -I/usr/include and
# -L of the system's library folder only when it sees them written so. Each install writes its
# own copy, so installs into several prefixes at once do not share a file.
set(ZEL_PC_PREFIX "@ZEL_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelmysql.pc.in ${CMAKE_BINARY_DIR}/zelmysql.pc.in @ONLY)
install(CODE "
  string(MD5 zel_pc_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(ZEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/zelmysql.pc.in\"
                 \"${CMAKE_BINARY_DIR}/pc/\${zel_pc_key}/zelmysql.pc\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/pc/\${zel_pc_key}/zelmysql.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  file(REMOVE_RECURSE \"${CMAKE_BINARY_DIR}/pc/\${zel_pc_key}\")
" COMPONENT dev)

# The examples, as sources a user builds against the installed package (their CMakeLists.txt
# finds it with find_package when built on their own).
set(zel_dev_package libzelmysql-dev)
set(zel_runtime_package libzelmysql${PROJECT_VERSION_MAJOR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${zel_dev_package}/examples COMPONENT dev)

# What Debian wants in every package's doc folder: the copyright (the MIT license of LICENSE) and
# the changelog, gzipped; and the man page gzipped. gzip -n keeps no name or time, so the same
# sources give the same bytes.
find_program(ZEL_GZIP gzip REQUIRED)
set(zel_doc_build ${CMAKE_BINARY_DIR}/package-doc)
set(ZEL_PACKAGE_MAINTAINER_NAME "$ENV{DEBFULLNAME}" CACHE STRING
    "Name in the Maintainer field of the Debian packages and in their changelog")
set(ZEL_PACKAGE_MAINTAINER_EMAIL "$ENV{DEBEMAIL}" CACHE STRING
    "Mail address in the Maintainer field of the Debian packages and in their changelog")
# The project has no mail domain of its own: without the variables (or Debian's DEBFULLNAME and
# DEBEMAIL) the packages name a reserved .invalid address, which says plainly that nobody was set.
if(ZEL_PACKAGE_MAINTAINER_NAME STREQUAL "")
  set(zel_maintainer_name "zelmysql developers")
else()
  set(zel_maintainer_name "${ZEL_PACKAGE_MAINTAINER_NAME}")
endif()
if(ZEL_PACKAGE_MAINTAINER_EMAIL STREQUAL "")
  set(zel_maintainer_email "maintainers@zelmysql.invalid")
else()
  set(zel_maintainer_email "${ZEL_PACKAGE_MAINTAINER_EMAIL}")
endif()
set(ZEL_PACKAGE_MAINTAINER "${zel_maintainer_name} <${zel_maintainer_email}>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${zel_doc_build}/changelog @ONLY)
add_custom_command(OUTPUT ${zel_doc_build}/changelog.gz
  COMMAND ${ZEL_GZIP} -9nkf ${zel_doc_build}/changelog
  DEPENDS ${zel_doc_build}/changelog VERBATIM)
add_custom_command(OUTPUT ${zel_doc_build}/zelsql.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tools/zelsql/zelsql.1 ${zel_doc_build}/zelsql.1
  COMMAND ${ZEL_GZIP} -9nf ${zel_doc_build}/zelsql.1
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/zelsql/zelsql.1 VERBATIM)
add_custom_target(zel_package_doc ALL DEPENDS ${zel_doc_build}/changelog.gz ${zel_doc_build}/zelsql.1.gz)
install(FILES ${zel_doc_build}/zelsql.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zelsql)
foreach(component_package runtime:${zel_runtime_package} dev:${zel_dev_package} zelsql:zelsql)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${zel_doc_build}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

# Debian packages, one a component: libzelmysql<major> (named after the soname), -dev, zelsql.
# Each description's first line is its synopsis.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmysql)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE zelmysql)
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
# ldconfig runs through dpkg's trigger; CPack's postinst and postrm calling it are taken out again
# once the packages are made (debian/fixup.cmake).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/fixup.cmake.in ${CMAKE_BINARY_DIR}/debfixup.cmake @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/debfixup.cmake)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "database driver library for MySQL servers
Host programs load libzelmysql, hand it connection properties and SQL, and
read typed values back through a flat C interface or a driver object
interface.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${zel_dev_package})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${zel_runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "database driver library for MySQL servers (development files)
Headers (zel/zel.h, zel/sqldriver.h), the link libzelmysql.so, the
pkg-config file zelmysql.pc, the CMake package zelmysql and example hosts.")
set(CPACK_DEBIAN_ZELSQL_PACKAGE_NAME zelsql)
set(CPACK_DEBIAN_ZELSQL_PACKAGE_SECTION database)
# zelsql loads the driver library at run time, which no linker dependency shows.
set(CPACK_DEBIAN_ZELSQL_PACKAGE_DEPENDS "${zel_runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_ZELSQL_DESCRIPTION "command-line client of the zelmysql driver
Runs SQL from the command line, scripts or an interactive prompt through the
zelmysql driver and prints results as tables, tab-separated, CSV, JSON or
one column a line.")
include(CPack)
