# The Debian package, made by `cpack -G DEB` from a build configured with the `package` preset
# (scripts/package does it all): the program and the picture tool in /usr/games, the plane files
# in /usr/share/games/velvetreel, where the program finds them from /usr/games.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velvetreel)
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog >
            ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
    COMMENT "Compressing the package's changelog")
add_custom_target(velvetreel-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
velvetreel_install_built(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                         DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velvetreel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velvetreel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "The velvetreel developers <velvetreel@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/velvetreel/velvetreel)
# Depends from the shared libraries the binaries use, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MP4 and WebM recordings go through ffmpeg; GIF recordings need nothing more.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running animated music video for the 1989 PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One drawn scene, 320 x 200 pixels in 16 colours: a performer in a room lit
by a candle. The flame flickers and slowly burns down, stars twinkle in the
window, the performer blinks, sings, plays and taps a foot, and a caption
comes and goes. Esc blows the candle out and plays the closing titles.

The show was written for MS-DOS with an EGA or VGA display; velvetreel
emulates the parts of that PC it uses and shows them in a window. It can
also run headless, deterministically, into screenshots and recordings. The
picture tool converts the scene between a PNG and the program's plane files,
so that one can draw one's own.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
