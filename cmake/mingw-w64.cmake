# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread works).
# The third-party builds in the cache and the tool itself use this one file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KW_MINGW_TRIPLE}-windres)
# Headers, libraries and packages only from the mingw sysroot and the prefixes named by
# KW_WIN_PREFIXES (the cache's third-party builds); programs (moc, rcc, uic) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KW_MINGW_TRIPLE} $ENV{KW_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
