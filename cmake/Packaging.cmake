# The Debian package: `cpack -G DEB` in a build directory (scripts/package.sh) makes
# kavor-updater_<version>_<arch>.deb from the install layout of Install.cmake.
#
# No config.ini is shipped, only config.ini.example: config.ini is the administrator's (and the
# options dialog's, which rewrites it), and a file the package does not own is one dpkg can never
# overwrite, ask about at an upgrade, or remove. Without it every setting takes its default.
# The maintainer scripts only make the system user the service runs as and hand it the archive
# directory (postinst), and drop that hand-over on purge (postrm): installing the package starts
# and enables nothing.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kavor-updater")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kavor Updater developers")
set(CPACK_PACKAGE_CONTACT "Kavor Updater developers <kavor-updater@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kavor antivirus database updater")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Run-time dependencies from the binaries' shared libraries, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Fetches the Kavor vendor's update page over HTTP or HTTPS (directly or
through an HTTP proxy), downloads the ZIP archives the installation still needs
into an archive directory and unpacks them into the Kavor directory with its
own ZIP extractor.

A window for updates by hand, and a silent run (kavor-updater -U) for the
systemd timer that the package ships but does not enable. Settings live in
config.ini in /opt/kavor-updater; config.ini.example there shows every key.")
foreach(script postinst postrm)
    configure_file("${kavor_packaging}/${script}.in" "${kavor_staged}/debian/${script}" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${kavor_staged}/debian/postinst;${kavor_staged}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The computed library dependencies are added to these; adduser makes the service's user.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
include(CPack)
