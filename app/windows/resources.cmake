# The Windows programs' icon and version information, and what the installer says of the release.
# Included by app/CMakeLists.txt in a Windows build; kw_windows_resource(<program> <description>)
# gives a program its resource.
enable_language(RC)

set(KW_PRODUCT_NAME "关键词扩展工具")
set(KW_PRODUCT_NAME_EN "Keyword Crawler")
set(KW_PUBLISHER "Keyword Crawler project")
set(KW_LICENCE_TEXT "自由软件，许可证 GPL-3.0-or-later")

# The icon the Linux desktop entry shows, drawn from its SVG at the sizes Windows asks for; the
# largest is kept as PNG inside the .ico, as Windows reads it.
find_program(KW_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KW_ICOTOOL icotool REQUIRED)
set(KW_ICON_FILE "${CMAKE_CURRENT_BINARY_DIR}/keyword-crawler.ico")
set(kw_icon_svg "${CMAKE_CURRENT_LIST_DIR}/../desktop/keyword-crawler.svg")
set(kw_icon_pngs)
set(kw_icon_commands)
foreach(size 16 32 48 256)
  set(png "${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png")
  list(APPEND kw_icon_pngs "${png}")
  list(APPEND kw_icon_commands COMMAND "${KW_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}"
       "${kw_icon_svg}")
endforeach()
list(POP_BACK kw_icon_pngs kw_icon_png_256)
add_custom_command(OUTPUT "${KW_ICON_FILE}"
  ${kw_icon_commands}
  COMMAND "${KW_ICOTOOL}" -c -o "${KW_ICON_FILE}" ${kw_icon_pngs} -r "${kw_icon_png_256}"
  DEPENDS "${kw_icon_svg}"
  COMMENT "Drawing keyword-crawler.ico from the desktop entry's icon"
  VERBATIM)
add_custom_target(kw_windows_icon DEPENDS "${KW_ICON_FILE}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/release.nsh.in" "${CMAKE_CURRENT_BINARY_DIR}/release.nsh"
  @ONLY)

function(kw_windows_resource program description)
  set(KW_RC_PROGRAM "${program}")
  set(KW_RC_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${program}.rc")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in" "${rc}" @ONLY)
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${program}
    PROPERTIES OBJECT_DEPENDS "${KW_ICON_FILE}")
  target_sources(${program} PRIVATE "${rc}")
  add_dependencies(${program} kw_windows_icon)
endfunction()
