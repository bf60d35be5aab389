# The Debian package: `cpack -G DEB` in a build configured for prefix /usr
# (scripts/package does all of it) gives hueweave_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME hueweave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Hueweave developers")
set(CPACK_PACKAGE_CONTACT "Hueweave developers <dev@hueweave.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see the screen as people with colour-vision deficiencies do")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips (cmake/PackageStrip.cmake).
set(CPACK_STRIP_FILES OFF)
set(CPACK_HUEWEAVE_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake")
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://hueweave.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries' own dependencies come from dpkg-shlibdeps; it finds our
# private libraries in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
# Qt loads the X11 platform plugin at run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# A tray host for the icon (each desktop's own panel, or the GNOME Shell
# extension), Japanese glyphs for the windows in Japanese, Qt's own
# translated button texts, and what plays the optional splash movie.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-shell-extension-appindicator | plasma-workspace | xfce4-panel | mate-panel | lxpanel | stalonetray | trayer, fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gstreamer1.0-plugins-good")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Hueweave lets a person with normal colour vision see the screen as people
with a protan, deutan or tritan colour-vision deficiency see it. For the
chosen type it derives one linear-light matrix and writes it into the
monitor's own colour processing, or on X11 into the graphics driver's colour
matrix, so the whole screen is converted with no work per frame. It can also
grab the screen, convert it in software and save a bitmap.
.
The tray program has global hot keys, a floating palette, monitor selection
and a detailed parameter mode, with its windows in English and Japanese.
hueweave-sim derives matrices, converts pictures and switches monitors from
the command line; hueweave-vmon provides virtual monitors for trying it out
without the hardware.")

# Files installed under /etc are the administrator's to change.
get_property(_hueweave_conffiles GLOBAL PROPERTY HUEWEAVE_CONFFILES)
if(_hueweave_conffiles)
  list(JOIN _hueweave_conffiles "\n" _hueweave_conffiles)
  file(WRITE ${CMAKE_BINARY_DIR}/debian-control/conffiles "${_hueweave_conffiles}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian-control/conffiles)
endif()

include(CPack)
