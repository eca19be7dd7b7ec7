# Install rules and Debian packages.
#
# Layout (GNU/Debian): the programs in bin; the shared libraries, the module
# and the transport plug-ins in a private folder of the library folder
# (lib/vandra), found through the run path, so nothing of ours lands
# in the system's library search path; documentation and examples in share.
#
# Three packages: vandra-common (the platform below the GUI and the server
# library, needed by both), vandra (the desktop program, the module and the
# in-process transport) and vandra-appserver (the server with its systemd
# unit and system user).
include(GNUInstallDirs)

set(VANDRA_PRIVATE_LIBDIR "lib/vandra" CACHE STRING
  "Folder under the prefix for the private libraries, the module and the transports")
file(RELATIVE_PATH _vandra_bin_to_lib
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${VANDRA_PRIVATE_LIBDIR}")

set_target_properties(vandra vandra-appserver PROPERTIES
  INSTALL_RPATH "$ORIGIN/${_vandra_bin_to_lib}")
# vandra looks for the module beside itself first (the build tree), then here.
target_compile_definitions(vandra PRIVATE VANDRA_MODULE_RELDIR="${_vandra_bin_to_lib}")

install(TARGETS vplatformcore appserver
  LIBRARY DESTINATION ${VANDRA_PRIVATE_LIBDIR} NAMELINK_SKIP COMPONENT common)
install(TARGETS vandra-appserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT appserver)
install(TARGETS vplatform VandraCore VandraGeneral
  LIBRARY DESTINATION ${VANDRA_PRIVATE_LIBDIR} NAMELINK_SKIP COMPONENT desktop)
install(TARGETS DOrAruzo LIBRARY DESTINATION ${VANDRA_PRIVATE_LIBDIR} COMPONENT desktop)
install(TARGETS vandratransport-local
  LIBRARY DESTINATION ${VANDRA_PRIVATE_LIBDIR}/transports COMPONENT desktop)
install(TARGETS vandra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)

install(FILES packaging/vandra.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES forms/imagenes/nmparpu.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME vandra.png
  COMPONENT desktop)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vandra COMPONENT desktop)

install(FILES packaging/systemd/vandra-appserver.service
  DESTINATION lib/systemd/system COMPONENT appserver)
install(FILES docs/operations.md docs/protocol.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vandra-appserver COMPONENT appserver)
install(FILES packaging/systemd/vandra-appserver.default
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vandra-appserver/examples COMPONENT appserver)

# Debian packages: `cpack -G DEB` in the build folder (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Equipo de Vandra <vandra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Parámetros de participación de utilidades de la nómina")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common desktop appserver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are not in any package's shlibs file: tell
# dpkg-shlibdeps where they are, and state the dependency between our
# packages ourselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/bin;${CMAKE_BINARY_DIR}/bin/transports")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME vandra-common)
set(CPACK_COMPONENT_COMMON_DESCRIPTION
  "Bibliotecas comunes del programa Vandra y de su servidor de aplicaciones")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vandra)
set(CPACK_COMPONENT_DESKTOP_DEPENDS common)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
  "Programa de escritorio Vandra con el módulo de parámetros de participación de utilidades")
# The demo database and the report fonts.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-liberation2, libqt6sql6-sqlite")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)

set(CPACK_DEBIAN_APPSERVER_PACKAGE_NAME vandra-appserver)
set(CPACK_COMPONENT_APPSERVER_DEPENDS common)
set(CPACK_COMPONENT_APPSERVER_DESCRIPTION
  "Servidor de aplicaciones de Vandra sobre PostgreSQL o SQLite")
# The database drivers are plug-ins that dpkg-shlibdeps cannot see; adduser
# makes the system user.
set(CPACK_DEBIAN_APPSERVER_PACKAGE_DEPENDS "libqt6sql6-psql, libqt6sql6-sqlite, adduser")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/debian/postinst;${PROJECT_SOURCE_DIR}/packaging/debian/prerm;${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
