# The Debian package, made from a built tree without building again:
#   cpack --config build/CPackConfig.cmake -B <folder>
# Its dependencies are read from the executable (dpkg-shlibdeps), except what the program
# loads at run time, which no linker sees.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantory)
set(CPACK_PACKAGE_VENDOR Vantory)
set(CPACK_PACKAGE_CONTACT "Vantory developers" CACHE STRING "Maintainer of the Debian package")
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
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt Multimedia's GStreamer backend needs these plugins for the camera, the microphone and
# playback; the fonts are the fallback face of the theme; the icons go into hicolor.
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, "
    "fonts-lato, hicolor-icon-theme")
# The keyring keeps the Facebook token; xdg-utils opens the login page, other programs and mail;
# the Wayland plugin lets it run without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-utils, qt6-wayland")
# The desktop database (x-scheme-handler of the login reply) and the icon cache are refreshed
# by the triggers of desktop-file-utils and hicolor-icon-theme; no maintainer script of ours.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
