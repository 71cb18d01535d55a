# Run by `cmake --install` after the executable and the README are in place (see app/CMakeLists.txt).
# Expects KW_SETTINGS_WRITER (the program that delivers data/vexlo.txt) and KW_DESKTOP_DIR (the
# folder holding the desktop entry's template and the icon).
#
# 1. data/vexlo.txt beside the executable, only when there is none: an installed home's data/ is
#    never touched otherwise, and nothing under data/ goes into the install manifest.
# 2. The desktop entry and the icon, for the user who installs: under $XDG_DATA_HOME (by default
#    ~/.local/share) in applications/ and icons/hicolor/scalable/apps/, the entry starting the
#    installed executable.
set(kw_home "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

if(EXISTS "${kw_home}/data/vexlo.txt" OR IS_SYMLINK "${kw_home}/data/vexlo.txt")
  message(STATUS "Kept: ${kw_home}/data (the settings file is there)")
else()
  execute_process(COMMAND "${KW_SETTINGS_WRITER}" "${kw_home}" RESULT_VARIABLE kw_rc)
  if(NOT kw_rc EQUAL 0)
    message(FATAL_ERROR "Could not deliver ${kw_home}/data/vexlo.txt")
  endif()
  # Not in the install manifest: removing what the manifest lists must never take the user's
  # category names.
  message(STATUS "Installing: ${kw_home}/data/vexlo.txt")
endif()

if("$ENV{XDG_DATA_HOME}" MATCHES "^/")
  set(kw_share "$ENV{XDG_DATA_HOME}")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(kw_share "$ENV{HOME}/.local/share")
else()
  message(STATUS "No HOME: no desktop entry installed")
  return()
endif()

# The executable's path as the desktop entry's Exec key takes it: quoted when it holds anything
# but plain path characters, with the quoting's and the file format's escapes.
set(kw_exe "${CMAKE_INSTALL_PREFIX}/keyword-crawler")
if(kw_exe MATCHES "^[A-Za-z0-9/._+-]+$")
  set(KW_DESKTOP_EXEC "${kw_exe}")
else()
  set(kw_quoted "${kw_exe}")
  string(REPLACE "\\" "\\\\" kw_quoted "${kw_quoted}")
  string(REPLACE "\"" "\\\"" kw_quoted "${kw_quoted}")
  string(REPLACE "`" "\\`" kw_quoted "${kw_quoted}")
  string(REPLACE "$" "\\$" kw_quoted "${kw_quoted}")
  string(REPLACE "%" "%%" kw_quoted "${kw_quoted}")
  # The entry's own escape layer: every backslash doubled once more.
  string(REPLACE "\\" "\\\\" kw_quoted "${kw_quoted}")
  set(KW_DESKTOP_EXEC "\"${kw_quoted}\"")
endif()
set(KW_DESKTOP_PATH "${CMAKE_INSTALL_PREFIX}")
string(REPLACE "\\" "\\\\" KW_DESKTOP_PATH "${KW_DESKTOP_PATH}")

set(kw_entry "$ENV{DESTDIR}${kw_share}/applications/keyword-crawler.desktop")
set(kw_icon_dir "$ENV{DESTDIR}${kw_share}/icons/hicolor/scalable/apps")
configure_file("${KW_DESKTOP_DIR}/keyword-crawler.desktop.in" "${kw_entry}" @ONLY)
file(INSTALL "${KW_DESKTOP_DIR}/keyword-crawler.svg" DESTINATION "${kw_icon_dir}")
message(STATUS "Installing: ${kw_entry}")
# file(INSTALL) lists the icon in the manifest itself.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${kw_entry}")
