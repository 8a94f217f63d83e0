# Every outside library comes from a Debian package (scripts/setup installs them).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Sql Multimedia Test)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
# The X11 connection, which the program asks whether its display is gone.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC OFF)
