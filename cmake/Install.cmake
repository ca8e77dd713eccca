# Where an administrator's host finds things, and the Debian package that puts them there.
include(GNUInstallDirs)

set(TAVSO_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/tavso)
# Named after the package rather than the CMake project.
set(TAVSO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavso-huawei)
# tavso-host looks for the plug-in here, relative to its own directory, so a relocated tree runs.
file(RELATIVE_PATH TAVSO_PLUGIN_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/tavso)

install(TARGETS tavso_huawei LIBRARY DESTINATION ${TAVSO_PLUGIN_DIR} NAMELINK_SKIP)
foreach(program tavso-host arraysim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The plug-in reads /etc/tavso/settings.conf whatever the prefix.
install(FILES packaging/settings.conf DESTINATION /etc/tavso)
install(FILES README.md packaging/tavso-host.example.json DESTINATION ${TAVSO_DOC_DIR})
# The maintainer signs the changelog and the package's control data.
set(TAVSO_PACKAGE_MAINTAINER "tavso-huawei maintainers <tavso-huawei@example.org>"
  CACHE STRING "Maintainer of the Debian package: name <address>")
# Debian's policy asks every package for a copyright file and a compressed changelog.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog -c > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(tavso_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TAVSO_DOC_DIR})
install(FILES sim/examples/two-arrays.json DESTINATION ${TAVSO_DOC_DIR} RENAME arraysim.example.json)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavso-huawei)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAVSO_PACKAGE_MAINTAINER})
# A Debian package lives under /usr whatever prefix `cmake --install` would use.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Huawei OceanStor snapshot and clone plug-in for TAVSO backup hosts")
set(CPACK_PACKAGE_DESCRIPTION "The plug-in lets a backup host snapshot, clone, map and restore LUNs and file
systems on Huawei OceanStor arrays over their CLI (SSH) and REST interfaces.
The package also holds tavso-host, a host harness that loads the plug-in as
the backup product does, and arraysim, a simulated array to try it against.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plug-in is loaded with dlopen, so dpkg-shlibdeps needs to be told where it lies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/../packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# tavso-host looks for the installed plug-in relative to itself, and reports the same project
# version as the plug-in's tavso_version.
if(TARGET tavso_host_lib)
  target_compile_definitions(tavso_host_lib PRIVATE TAVSO_PLUGIN_FROM_BINDIR="${TAVSO_PLUGIN_FROM_BINDIR}"
    TAVSO_PLUGIN_FILE="$<TARGET_SONAME_FILE_NAME:tavso_huawei>" TAVSO_HOST_VERSION="${PROJECT_VERSION}")
endif()
