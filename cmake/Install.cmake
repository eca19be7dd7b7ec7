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
# The helper that prepares scripted reports: a program of the platform's own,
# found beside the library, not a command for users.
install(TARGETS vandra-report-prepare
  RUNTIME DESTINATION ${VANDRA_PRIVATE_LIBDIR} COMPONENT desktop)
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
# The settings postinst copies to /etc/default: not under /usr/share/doc,
# which machines may install without (dpkg's path-exclude).
install(FILES packaging/systemd/vandra-appserver.default
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vandra-appserver COMPONENT appserver)

# What Debian asks of every package: its copyright and changelog in its doc
# folder, manual pages for its programs, all compressed as dpkg expects
# (gzip -9n: no name or time stamp, so a rebuild gives the same bytes).
set(_vandra_compressed "${CMAKE_BINARY_DIR}/packaging")
function(vandra_gzip source name)
  add_custom_command(OUTPUT "${_vandra_compressed}/${name}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_vandra_compressed}"
    COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/${source}" > "${_vandra_compressed}/${name}.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VANDRA_COMPRESSED "${_vandra_compressed}/${name}.gz")
endfunction()
vandra_gzip(packaging/debian/changelog changelog)
vandra_gzip(docs/man/vandra.1 vandra.1)
vandra_gzip(docs/man/vandra-appserver.1 vandra-appserver.1)
get_property(_vandra_compressed_files GLOBAL PROPERTY VANDRA_COMPRESSED)
add_custom_target(vandra_package_docs ALL DEPENDS ${_vandra_compressed_files})

foreach(_component_package IN ITEMS "common;vandra-common" "desktop;vandra" "appserver;vandra-appserver")
  list(GET _component_package 0 _component)
  list(GET _component_package 1 _package)
  install(FILES packaging/debian/copyright "${_vandra_compressed}/changelog.gz"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
endforeach()
install(FILES "${_vandra_compressed}/vandra.1.gz"
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
install(FILES "${_vandra_compressed}/vandra-appserver.1.gz"
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT appserver)
install(FILES packaging/debian/lintian/vandra-common
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT common)
install(FILES packaging/debian/lintian/vandra
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT desktop)

# Debian packages: `cpack -G DEB` in the build folder (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The same address closes each entry of packaging/debian/changelog.
set(CPACK_PACKAGE_CONTACT "Equipo de Vandra <paquetes@vandra.co>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common desktop appserver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One source, as packaging/debian/changelog names it.
set(CPACK_DEBIAN_PACKAGE_SOURCE vandra)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are not in any package's shlibs file: tell
# dpkg-shlibdeps where they are, and state the dependency between our
# packages ourselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/bin;${CMAKE_BINARY_DIR}/bin/transports")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The packages with libraries in /usr/lib/vandra bring their own (empty)
# postinst and postrm, so that CPack writes none calling ldconfig: the
# libraries are outside the linker's path and found by run path.
set(_vandra_private_library_scripts
  "${PROJECT_SOURCE_DIR}/packaging/debian/private-libraries/postinst;${PROJECT_SOURCE_DIR}/packaging/debian/private-libraries/postrm")

# Each package's description: a summary line, then lines of at most 72
# characters (Debian's tools show them as they are).
set(CPACK_DEBIAN_COMMON_PACKAGE_NAME vandra-common)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "bibliotecas comunes de Vandra y de su servidor de aplicaciones
Vandra es la nómina de parámetros de participación de utilidades por
empresa y año. Este paquete tiene las bibliotecas que usan a la vez el
programa de escritorio (vandra) y el servidor de aplicaciones
(vandra-appserver): la plataforma sin interfaz gráfica y el servidor que
atiende el protocolo dentro del programa o detrás del servicio.")
set(CPACK_DEBIAN_COMMON_PACKAGE_CONTROL_EXTRA "${_vandra_private_library_scripts}")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vandra)
set(CPACK_COMPONENT_DESKTOP_DEPENDS common)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "nómina: parámetros de participación de utilidades (escritorio)
Vandra es la nómina de parámetros de participación de utilidades por
empresa y año. Este paquete tiene el programa de escritorio vandra, el
módulo de los parámetros con sus formularios e informes (vista previa,
impresión y PDF) y el complemento que sirve una base SQLite dentro del
propio programa; para varios usuarios a la vez se conecta por HTTPS a
vandra-appserver.")
# The demo database, the report fonts, and Qt's own Spanish texts (the file,
# print and page set-up dialogs).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
  "fonts-liberation2, libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA "${_vandra_private_library_scripts}")

set(CPACK_DEBIAN_APPSERVER_PACKAGE_NAME vandra-appserver)
set(CPACK_COMPONENT_APPSERVER_DEPENDS common)
set(CPACK_DEBIAN_APPSERVER_DESCRIPTION "servidor de aplicaciones de la nómina Vandra
Vandra es la nómina de parámetros de participación de utilidades por
empresa y año. Este paquete tiene vandra-appserver, que sirve a los
programas de escritorio por HTTP o HTTPS sobre una base PostgreSQL (o un
archivo SQLite) y administra sus cuentas, datos de referencia y copias,
con su servicio de systemd y el usuario del sistema que lo ejecuta.")
# The database drivers are plug-ins that dpkg-shlibdeps cannot see; adduser
# makes the system user.
set(CPACK_DEBIAN_APPSERVER_PACKAGE_DEPENDS "libqt6sql6-psql, libqt6sql6-sqlite, adduser")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/debian/postinst;${PROJECT_SOURCE_DIR}/packaging/debian/prerm;${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
