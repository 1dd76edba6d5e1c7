include_guard(GLOBAL)
# The faces the Windows program draws in, copied from this machine's font packages
# (fonts-liberation2, fonts-dejavu-core) into the folder "fonts" beside the programs,
# where drawing/qt/shipped_fonts.h looks for them; the package takes the same folder.
include(Vat7Shipped)
set(VAT7_FONT_DIRS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/dejavu
    CACHE STRING "Folders of the Liberation and DejaVu fonts the Windows program carries")
set(vat7_font_files)
foreach(name IN ITEMS LiberationSans-Regular.ttf LiberationSans-Bold.ttf LiberationSans-Italic.ttf
                      LiberationSans-BoldItalic.ttf DejaVuSans.ttf DejaVuSans-Bold.ttf
                      DejaVuSansCondensed.ttf DejaVuSansCondensed-Bold.ttf)
  string(MAKE_C_IDENTIFIER "VAT7_FONT_${name}" var)
  find_file(${var} ${name} PATHS ${VAT7_FONT_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  list(APPEND vat7_font_files ${${var}})
endforeach()
vat7_ship_beside_programs(vat7_fonts fonts ${vat7_font_files})
unset(vat7_font_files)
