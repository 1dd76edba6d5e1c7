include_guard(GLOBAL)
# The program's icon, rendered at build time from packaging/vat7.svg (the one drawing of
# it) with rsvg-convert (librsvg2-bin) in every size a desktop shows:
#   ${VAT7_ICON_DIR}/vat7-<size>.png   the window's title bar and task bar (app/ makes them
#                                      a Qt resource)
#   ${VAT7_ICON_DIR}/vat7.ico          Windows only: the same sizes in one icon file
#                                      (icotool from icoutils; 256 pixels kept as PNG, as
#                                      Windows stores its large icons), which the programs'
#                                      resource scripts carry (Vat7WindowsResources)
# The target vat7_icon makes them.
set(VAT7_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/vat7.svg)
set(VAT7_ICON_DIR ${PROJECT_BINARY_DIR}/icon)
set(VAT7_ICON_SIZES 16 20 24 32 40 48 64 128 256)

find_program(VAT7_RSVG_CONVERT rsvg-convert REQUIRED)
file(MAKE_DIRECTORY ${VAT7_ICON_DIR})
set(VAT7_ICON_PNGS)
foreach(size IN LISTS VAT7_ICON_SIZES)
  set(png ${VAT7_ICON_DIR}/vat7-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${VAT7_RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${VAT7_ICON_SVG}
    DEPENDS ${VAT7_ICON_SVG}
    COMMENT "The program's icon, ${size} pixels")
  list(APPEND VAT7_ICON_PNGS ${png})
endforeach()
set(vat7_icon_outputs ${VAT7_ICON_PNGS})

if(WIN32)
  find_program(VAT7_ICOTOOL icotool REQUIRED)
  set(VAT7_ICON_ICO ${VAT7_ICON_DIR}/vat7.ico)
  set(vat7_ico_inputs)
  foreach(png IN LISTS VAT7_ICON_PNGS)
    if(png MATCHES "-256\\.png$")
      list(APPEND vat7_ico_inputs --raw=${png})
    else()
      list(APPEND vat7_ico_inputs ${png})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${VAT7_ICON_ICO}
    COMMAND ${VAT7_ICOTOOL} --create --output=${VAT7_ICON_ICO} ${vat7_ico_inputs}
    DEPENDS ${VAT7_ICON_PNGS}
    COMMENT "The program's icon for Windows")
  list(APPEND vat7_icon_outputs ${VAT7_ICON_ICO})
  unset(vat7_ico_inputs)
endif()

add_custom_target(vat7_icon DEPENDS ${vat7_icon_outputs})
unset(vat7_icon_outputs)
