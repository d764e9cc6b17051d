# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made from a built tree without building again:
#   cpack --config build/CPackConfig.cmake -B <folder>
# Its dependencies are read from the executable (dpkg-shlibdeps), except what the program
# loads at run time, which no linker sees.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantory)
set(CPACK_PACKAGE_VENDOR Vantory)
set(CPACK_PACKAGE_CONTACT "Vantory developers <developers@vantory.app>"
    CACHE STRING "Maintainer of the Debian package: a name and an address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera that records through a drunken ghost-trail effect")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vantory records videos through a drunken ghost-trail effect: every frame is\n"
    "a blend of the new camera frame and the previous picture, so whatever moves\n"
    "leaves fading trails. The videos stay in a private library, newest first\n"
    "with a thumbnail; they play back, delete with their files, and share through\n"
    "the share sheet or straight to Facebook.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision of this packaging: the changelog's first entry is this version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt Multimedia's GStreamer backend needs these plugins for the camera, the microphone and
# playback; the fonts are the fallback face of the theme; the icons go into hicolor.
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, "
    "fonts-lato, hicolor-icon-theme")
# A Secret Service keeps the Facebook token: any of the three Debian packages that provide
# org.freedesktop.secrets, so that no desktop gets another's keyring; xdg-utils opens the
# login page, other programs and mail; the Wayland plugin lets it run without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | keepassxc | libkf5wallet-bin, xdg-utils, qt6-wayland")
# The desktop database (x-scheme-handler of the login reply) and the icon cache are refreshed
# by the triggers of desktop-file-utils and hicolor-icon-theme; no maintainer script of ours.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file and the changelog, where Debian's tools look for them.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vantory)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
            ${CMAKE_BINARY_DIR}/changelog.Debian
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/changelog.Debian
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    COMMENT "Compressing the changelog" VERBATIM)
add_custom_target(vantory_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_dependencies(vantory vantory_package_docs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    DESTINATION ${doc_dir})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vantory)

include(CPack)
