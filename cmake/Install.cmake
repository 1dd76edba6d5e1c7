# The install layout (cmake --install, and the Debian package built from it):
#   bin/vat7, bin/vat7-cli
#   share/vat7/schemas/            the schema of the variant-17 declaration
#   share/vat7/forms/              the form templates that "vat7-cli init" lays
#   share/applications/vat7.desktop (the window; offered on folders, see below),
#   share/applications/vat7-biuro.desktop (the office window, "vat7 --biuro"),
#   share/icons/hicolor/scalable/apps/vat7.svg,
#   share/metainfo/<VAT7_APPSTREAM_ID>.metainfo.xml
#   share/man/man1/vat7.1, vat7-cli.1 (gzip-compressed where gzip is found)
#   share/doc/vat7/copyright, changelog (gzip-compressed where gzip is found)
# The programs find schemas and forms from their own location (common/shipped_files.h),
# so the installed tree works under any prefix.

include(GNUInstallDirs)

set(VAT7_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VAT7_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

# AppStream names a program by a reverse domain name, which also names its metadata file.
# The launcher keeps its short name (vat7.desktop); the metadata points to it.
set(VAT7_APPSTREAM_ID "org.example.vat7" CACHE STRING "The AppStream component id (reverse domain name)")
configure_file(${VAT7_PACKAGING_DIR}/vat7.metainfo.xml.in
  ${VAT7_PACKAGING_BINARY_DIR}/${VAT7_APPSTREAM_ID}.metainfo.xml @ONLY)

install(TARGETS vat7-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vat7)
  install(TARGETS vat7 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # vat7.desktop claims inode/directory, so that a file manager offers "Open with VAT-7" on
  # a folder. Where no mimeapps.list names a default for folders, xdg-mime takes the first
  # launcher of mimeinfo.cache, which update-desktop-database sorts by file name: "vat7"
  # sorts after the file managers' launchers (caja, nautilus, nemo, pcmanfm, thunar, ...),
  # so installing the package never makes it the program that opens folders
  # (tests/package/folder_default_test.sh). Renaming the launcher must keep that order.
  install(FILES ${VAT7_PACKAGING_DIR}/vat7.desktop ${VAT7_PACKAGING_DIR}/vat7-biuro.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VAT7_PACKAGING_DIR}/vat7.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VAT7_PACKAGING_BINARY_DIR}/${VAT7_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(TARGET schema_check)
  file(GLOB vat7_schema_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schemas/*.xsd)
  install(FILES ${vat7_schema_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/vat7/schemas)
endif()
file(GLOB vat7_form_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/forms/*.7TF)
install(FILES ${vat7_form_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/vat7/forms)

# Manual pages carry the project's version; they, the copyright file and the changelog
# are compressed as Debian installs documentation (gzip -9n: no name or time stamp,
# so the package's bytes do not depend on when it was built).
find_program(VAT7_GZIP gzip)
set(vat7_pages)
foreach(page vat7.1 vat7-cli.1)
  if(page STREQUAL "vat7.1" AND NOT TARGET vat7)
    continue()
  endif()
  configure_file(${VAT7_PACKAGING_DIR}/${page}.in ${VAT7_PACKAGING_BINARY_DIR}/${page} @ONLY)
  list(APPEND vat7_pages ${VAT7_PACKAGING_BINARY_DIR}/${page})
endforeach()
set(vat7_compressed)
if(VAT7_GZIP)
  foreach(file IN LISTS vat7_pages ITEMS ${VAT7_PACKAGING_DIR}/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${VAT7_PACKAGING_BINARY_DIR}/${name}.gz
      COMMAND ${VAT7_GZIP} -9n -c ${file} > ${VAT7_PACKAGING_BINARY_DIR}/${name}.gz
      DEPENDS ${file})
    list(APPEND vat7_compressed ${VAT7_PACKAGING_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(vat7_packaging_docs ALL DEPENDS ${vat7_compressed})
  list(TRANSFORM vat7_pages APPEND .gz)
  set(vat7_changelog ${VAT7_PACKAGING_BINARY_DIR}/changelog.gz)
else()
  set(vat7_changelog ${VAT7_PACKAGING_DIR}/changelog)
endif()
install(FILES ${vat7_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VAT7_PACKAGING_DIR}/copyright ${vat7_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
