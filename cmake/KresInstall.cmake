# The installation and the Debian package.
#
# `cmake --install` lays out one program folder (KRES_INSTALL_DIR below the prefix): the program, its
# after-login library, the updater and its rename helper (the updater looks for both beside the
# program) and the folders that travel with them (skin, template, help). With KRES_INSTALL_PORTABLE
# the installation database goes beside them, which keeps every data folder there too.
#
# The rest is the desktop integration of a machine-wide installation (launcher, desktop entry, icons,
# AppStream metadata) and the database new machine-wide data folders start from; the package's
# postinst puts it into /var/lib/Kresvolin. The package carries only the component "Kresvolin", so it
# is never portable, whatever the build's setting.
include(GNUInstallDirs)
set(KRES_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/kresvolin" CACHE STRING "Program folder below the prefix")
option(KRES_INSTALL_PORTABLE "Install the database beside the program" ON)
set(KRES_LAUNCHER_NAME "kresvolin" CACHE STRING "Name of the launcher in the prefix's bin folder")
set(KRES_APP_ID "cz.kresvolin.Kresvolin")
set(KRES_RELEASE_DATE "2026-12-13" CACHE STRING "Release date of this version (AppStream metadata)")
set(KRES_PACKAGE_MAINTAINER "Kresvolin <podpora@kresvolin.cz>" CACHE STRING "Maintainer of the package")

install(TARGETS Kresvolin kresvolin_afterlogin update trellop
    RUNTIME DESTINATION ${KRES_INSTALL_DIR} COMPONENT Kresvolin
    LIBRARY DESTINATION ${KRES_INSTALL_DIR} COMPONENT Kresvolin)
# The command line beside the program: it finds the installation where Kresvolin does.
if(TARGET kresvolin-cli)
    install(TARGETS kresvolin-cli RUNTIME DESTINATION ${KRES_INSTALL_DIR} COMPONENT Kresvolin)
endif()
foreach(dir skin template help)
    install(DIRECTORY ${PROJECT_BINARY_DIR}/app/${dir} DESTINATION ${KRES_INSTALL_DIR}
        COMPONENT Kresvolin OPTIONAL)
endforeach()
if(KRES_INSTALL_PORTABLE)
    install(FILES ${PROJECT_BINARY_DIR}/data/Kresvolin.sdb DESTINATION ${KRES_INSTALL_DIR} COMPONENT Portable)
endif()
install(FILES ${PROJECT_BINARY_DIR}/data/Kresvolin.sdb DESTINATION ${CMAKE_INSTALL_DATADIR}/kresvolin
    COMPONENT Kresvolin)

# The launcher is a relative link: the program finds its folder through /proc/self/exe.
file(RELATIVE_PATH KRES_LAUNCHER_TARGET "/${CMAKE_INSTALL_BINDIR}" "/${KRES_INSTALL_DIR}/Kresvolin")
install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(REMOVE \"\${bindir}/${KRES_LAUNCHER_NAME}\")
    file(CREATE_LINK \"${KRES_LAUNCHER_TARGET}\" \"\${bindir}/${KRES_LAUNCHER_NAME}\" SYMBOLIC)
    message(STATUS \"Installing: \${bindir}/${KRES_LAUNCHER_NAME} -> ${KRES_LAUNCHER_TARGET}\")"
    COMPONENT Kresvolin)

configure_file(${PROJECT_SOURCE_DIR}/packaging/${KRES_APP_ID}.desktop.in
    ${PROJECT_BINARY_DIR}/packaging/${KRES_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${KRES_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/packaging/${KRES_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${KRES_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Kresvolin)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${KRES_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Kresvolin)
# The PNG sizes the program's window icon is rendered in (app/), and the drawing itself.
foreach(size IN LISTS KRES_ICON_SIZES)
    install(FILES ${PROJECT_BINARY_DIR}/app/icons/kresvolin_${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${KRES_APP_ID}.png COMPONENT Kresvolin)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/ui/resources/kresvolin.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KRES_APP_ID}.svg
    COMPONENT Kresvolin)

# `make package`: a Debian package of the machine-wide installation below /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kresvolin)
set(CPACK_PACKAGE_VENDOR Kresvolin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client for electronic submission of business mail")
set(CPACK_PACKAGE_DESCRIPTION
    "Kresvolin is the desktop client with which business customers of the postal operator prepare
letters, bulk conversion mail and hybrid mail orders from PDF files and address books, price them,
send them to the operator's server and follow them up.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Kresvolin;/")
set(CPACK_PACKAGE_CONTACT "${KRES_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kresvolin.cz/")
# Linked libraries come from dpkg-shlibdeps; these are opened on first use (curl, Ghostscript, the
# stack names), started (7zz) or used by the postinst (addgroup).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libgs10, libdw1, 7zip, adduser")
# Czech texts of the standard dialogs, elevated updates, a font for a bare machine, links and e-mail.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, policykit-1, fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
