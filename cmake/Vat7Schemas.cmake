# The tax authority's schema files of schemas/, copied once into the "schemas" folder
# beside the programs, where they look for them. Programs and tests that check a
# declaration depend on the target vat7_schemas.
include(Vat7Shipped)
file(GLOB vat7_schema_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schemas/*.xsd ${PROJECT_SOURCE_DIR}/schemas/README.md)
vat7_ship_beside_programs(vat7_schemas schemas ${vat7_schema_files})
unset(vat7_schema_files)
