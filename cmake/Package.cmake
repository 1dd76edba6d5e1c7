# The Debian package (scripts/package runs cpack -G DEB): build/vat7_<version>_<arch>.deb
# of the install layout (cmake/Install.cmake) under /usr. Its dependencies on shared
# libraries are found by dpkg-shlibdeps; what the programs load at run time without
# linking it (Qt's platform plugins, the fonts the form is drawn with) is named here.

set(VAT7_PACKAGE_MAINTAINER "vat7 maintainers <maintainers@users.noreply.c-seed-dd8e13f4.example>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vat7)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vat7 maintainers")
set(CPACK_PACKAGE_CONTACT ${VAT7_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monthly Polish VAT return (VAT-7) from bookkeeping files")
set(CPACK_PACKAGE_DESCRIPTION
    "vat7 prepares the Polish monthly VAT return, form VAT-7, for one taxpayer.
It reads the plain-text files a bookkeeping program leaves in a working
directory (the taxpayer's particulars, the sales and purchase register, the
data of each period), builds the declaration with every amount and derived
field, writes the electronic declaration as XML in the tax authority's layout
(variants 16 and 17), checks a variant-17 file against the authority's schema,
shows the chosen page of the form filled in and prints it scaled to the paper.
.
The package holds the window (vat7, with a launcher that opens a bookkeeping
folder) and its command-line companion vat7-cli for scripts, which also lays
the shipped form templates into a new working directory (vat7-cli init).")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VAT7_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET vat7)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-dejavu-core")
endif()

include(CPack)
