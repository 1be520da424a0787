# `cpack` in a Windows build folder makes zentrel-VERSION-win64.zip: zentrel.exe
# (the window), kdr-align.exe and kdr-gen.exe, the README and the licence, in one
# folder a lab can copy onto its acquisition machine.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zentrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zentrel developers")
set(CPACK_PACKAGE_FILE_NAME zentrel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Only the programs and the documents: no headers, completions or desktop files.
set(CPACK_COMPONENTS_ALL windows)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
install(TARGETS kdr-align kdr-gen RUNTIME DESTINATION . COMPONENT windows)
if(TARGET zentrel)
  install(TARGETS zentrel RUNTIME DESTINATION . COMPONENT windows)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.md COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows)
include(CPack)
