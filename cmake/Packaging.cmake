# The Debian package: `cpack -G DEB` in the build folder writes tonal-dock_<version>_<arch>.deb.
# It holds exactly what `cmake --install` installs (cmake/Install.cmake), under /usr.
set(CPACK_PACKAGE_NAME "tonal-dock")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "tonal.dock")
set(CPACK_PACKAGE_CONTACT "tonal.dock maintainers <maintainers@users.noreply.c-seed-d335b22e.example>"
  CACHE STRING "Maintainer written into the package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grade whole folders of video clips with a 3D LUT")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The build carries debug information; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tonal.dock applies a 3D LUT (.cube) to whole folders of video clips in one
batch and writes small copies of them: web-ready client previews (H.264 or
HEVC in MP4) or editing proxies (MOV with the source's file name and
timecode). The desktop application checks a frame before and after grading;
tonal-dock-cli does the same from scripts. The user interface is German.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# dpkg-shlibdeps finds the libraries the programs link (Qt, FFmpeg, ICU, FreeType, fontconfig).
# It cannot see what is loaded at run time:
#   breeze-icon-theme   the window's symbols come from the Breeze icon theme,
#   libqt6svg6          whose icons are SVG files, drawn by Qt's SVG icon engine plug-in,
#   fonts-urw-base35    a font for the window at all on a bare system, and the metric twin of
#                       Helvetica that burnt-in captions ask fontconfig for,
#   qt6-translations-l10n  Qt's German texts for its own dialogs (qtbase_de.qm).
# FFmpeg is used only as libraries; the ffmpeg program is not needed. Qt's X11 platform plug-in
# ships in libqt6gui6, which the programs link anyway.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "breeze-icon-theme, libqt6svg6, fonts-urw-base35, qt6-translations-l10n")
# Opening the destination folder in the file manager goes through xdg-open outside of a portal; Wayland sessions
# run natively with Qt's Wayland plug-in instead of through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")

# CPack adds an ldconfig call for any library below /usr/lib, also for the private folder the
# core lives in; it is needless there but harmless.
include(CPack)
