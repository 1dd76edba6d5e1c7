# The tax authority's schema files of schemas/, copied once into the "schemas" folder of
# the output folder that every program of the build lands in (CMAKE_RUNTIME_OUTPUT_DIRECTORY),
# where the programs look for them beside themselves. Programs and tests that check a
# declaration depend on the target vat7_schemas.
file(GLOB vat7_schema_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schemas/*.xsd ${PROJECT_SOURCE_DIR}/schemas/README.md)
set(vat7_schema_outputs)
foreach(file IN LISTS vat7_schema_files)
  get_filename_component(name ${file} NAME)
  set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/schemas/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${output}
    DEPENDS ${file} VERBATIM)
  list(APPEND vat7_schema_outputs ${output})
endforeach()
add_custom_target(vat7_schemas ALL DEPENDS ${vat7_schema_outputs})
unset(vat7_schema_outputs)
unset(vat7_schema_files)
