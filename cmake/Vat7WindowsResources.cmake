include_guard(GLOBAL)
# What Windows shows of a program: its icon, its version resource (product, description,
# version, copyright, original file name) and its application manifest (Windows 10/11,
# per-monitor DPI awareness, long paths), compiled by the cross compiler's windres from
# packaging/windows/program.rc.in and program.manifest.in.
#
#   vat7_windows_resources(TARGET DESCRIPTION)
#
# The publisher and the copyright are those of packaging/copyright (its first Copyright
# field: "YEAR HOLDER"); ${PROJECT_BINARY_DIR}/packaging/windows-product.env hands the
# same facts to scripts/package-windows for the installer.
include(Vat7Icon)
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright vat7_copyright_line REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: *" "" vat7_copyright_line "${vat7_copyright_line}")
if(NOT vat7_copyright_line MATCHES "^[0-9][0-9-]* +(.+)$")
  message(FATAL_ERROR "packaging/copyright: no \"Copyright: YEAR HOLDER\" line")
endif()
set(VAT7_PUBLISHER "${CMAKE_MATCH_1}")
set(VAT7_COPYRIGHT "© ${vat7_copyright_line}")
unset(vat7_copyright_line)

# Windows versions have four numbers; the missing ones are 0.
set(vat7_version_parts)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND vat7_version_parts 0)
  else()
    list(APPEND vat7_version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN vat7_version_parts "," vat7_version_commas)
list(JOIN vat7_version_parts "." vat7_version_dots)
unset(vat7_version_parts)

file(WRITE ${PROJECT_BINARY_DIR}/packaging/windows-product.env
  "VAT7_VERSION='${PROJECT_VERSION}'\nVAT7_PUBLISHER='${VAT7_PUBLISHER}'\n")

function(vat7_windows_resources target description)
  get_target_property(vat7_name ${target} OUTPUT_NAME)
  if(NOT vat7_name)
    set(vat7_name ${target})
  endif()
  set(vat7_description "${description}")
  set(dir ${PROJECT_BINARY_DIR}/generated/windows/${target})
  set(vat7_manifest ${dir}/${vat7_name}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${vat7_manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${vat7_name}.rc @ONLY)
  # windres does not report the files it embeds: the icon and the manifest are named here.
  set_source_files_properties(${dir}/${vat7_name}.rc PROPERTIES OBJECT_DEPENDS "${VAT7_ICON_ICO};${vat7_manifest}")
  target_sources(${target} PRIVATE ${dir}/${vat7_name}.rc)
  add_dependencies(${target} vat7_icon)
endfunction()
