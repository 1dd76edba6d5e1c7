# The form templates of forms/ (*.7TF) copied once into the "forms" folder beside the
# programs, where "vat7-cli init" finds them in the build tree (installed, they are in
# share/vat7/forms). vat7_ship_forms(TARGET): TARGET needs them there.
include(Vat7Shipped)
file(GLOB vat7_form_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/forms/*.7TF)
vat7_ship_beside_programs(vat7_forms forms ${vat7_form_files})
unset(vat7_form_files)

function(vat7_ship_forms target)
  add_dependencies(${target} vat7_forms)
endfunction()
