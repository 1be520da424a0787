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
set(zentrel_recommends "qt6-wayland, bash-completion")
if(NOT ZENTREL_BUILD_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${zentrel_recommends}")
else()
  # Two packages from one run: zentrel (everything installed without a component
  # of its own) and python3-zentrel (the Python module, component python), each
  # named zentrel_VERSION_ARCH.deb and python3-zentrel_VERSION_ARCH.deb.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL zentrel python)
  set(CPACK_DEBIAN_ZENTREL_PACKAGE_NAME zentrel)
  set(CPACK_DEBIAN_ZENTREL_FILE_NAME DEB-DEFAULT)
  # CPack puts the one summary above each package's own description.
  set(CPACK_DEBIAN_ZENTREL_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_ZENTREL_PACKAGE_RECOMMENDS "${zentrel_recommends}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zentrel)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for this Python's ABI and imports numpy.
  math(EXPR python_next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${python_next_minor}), python3-numpy")
  string(CONCAT python_description
    "This is the zentrel module for Python 3. It runs Zentrel's engine: the\n"
    "model of a recording chain's analog filters (gain, delay, second-order\n"
    "sections for SciPy), the alignment that removes their phase shift from slow\n"
    "channels held in numpy arrays, bit for bit as kdr-align writes them, and KDR\n"
    "recordings read into arrays and converted.")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "${python_description}")
endif()
include(CPack)
