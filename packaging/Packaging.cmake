# The Debian package (scripts/package.sh builds it): CPack's DEB generator over the install
# rules, with the library dependencies computed by dpkg-shlibdeps.

set(SITEGARNER_DEB_MAINTAINER "Quillfen <${SITEGARNER_CONTACT}>")
set(SITEGARNER_DEB_VERSION "${PROJECT_VERSION}-1")
# The release's own date, not the build's: two builds of one release give the same files.
set(SITEGARNER_RELEASE_DATE "2027-01-04")
set(SITEGARNER_RELEASE_TIME "Mon, 04 Jan 2027 09:00:00 +0000")

# Installed by every install, not only the package's: the software centre's description and
# the desktop program's manual page.
include(GNUInstallDirs)
configure_file(${PROJECT_SOURCE_DIR}/res/sitegarner.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/invalid.quillfen.sitegarner.metainfo.xml @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/invalid.quillfen.sitegarner.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/res/sitegarner.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sitegarner)
set(CPACK_PACKAGE_VENDOR Quillfen)
set(CPACK_PACKAGE_CONTACT "${SITEGARNER_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy web sites to the local disk for offline browsing")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sitegarner fetches a site from its root address with several download
threads, reads every page for the addresses it holds, fetches what the
user's filters let through and saves every object in folders that mirror
the site. Addresses in the saved pages are rewritten so that the copy
browses without a network; a later run resumes or refreshes the copy,
fetching only what changed.
.
This package holds the desktop program, sitegarner, and the terminal
program for unattended runs, sitegarner-cli.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SITEGARNER_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SITEGARNER_HOME_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Strips the programs (as Debian's tools do, the .comment and .note sections too), compresses
# the manual pages and adds the copyright and changelog files where Debian wants them, in the
# staged tree only: an install without a package keeps plain pages.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StageDebian.cmake)
# (CPack hands the script only variables named CPACK_...)
find_program(SITEGARNER_GZIP gzip REQUIRED)
set(CPACK_SITEGARNER_GZIP ${SITEGARNER_GZIP})
set(CPACK_SITEGARNER_STRIP ${CMAKE_STRIP})
set(CPACK_SITEGARNER_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/copyright)
set(CPACK_SITEGARNER_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
include(CPack)
