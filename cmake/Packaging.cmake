# `cpack -G DEB` in the build folder makes zentrel_VERSION_ARCH.deb from what
# `cmake --install` puts in place under /usr. Its dependencies are worked out from
# the binaries' shared libraries (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zentrel developers")
set(ZENTREL_PACKAGE_CONTACT "The Zentrel developers <zentrel@example.org>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${ZENTREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "align the field potentials of KDR recordings in time")
set(CPACK_PACKAGE_DESCRIPTION
    "The analog filters of a recording chain delay each frequency of a field\n"
    "potential by a different amount. Zentrel models the same filters digitally\n"
    "and runs the model over the chosen slow channels of a KDR recording in\n"
    "reverse time, which cancels the phase shift, and writes an aligned copy.\n"
    "\n"
    "The package holds the desktop window (zentrel), the command line for batches\n"
    "and pipelines (kdr-align) and a generator of synthetic recordings (kdr-gen).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_FILE_NAME zentrel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zentrel_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Wayland sessions run the window natively with qt6-wayland (without it, through
# XWayland); kdr-align's completion uses bash-completion's helpers when loaded.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, bash-completion")
include(CPack)
