# Installing like a desktop program: the binaries, man pages, menu entry, icons,
# AppStream metadata and documents, and a .deb of all of it made by CPack.
include(GNUInstallDirs)

set(BBSINTRO_PACKAGE_MAINTAINER "bbsintro developers <bbsintro@example.org>"
    CACHE STRING "Maintainer field of the .deb")
set(PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Man pages carry the project's version; Debian wants them and the changelog compressed,
# with no name or time stamp inside so that two builds give the same bytes.
set(PACKAGING_GZ_FILES)
function(packaging_gzip source output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c "${source}" > "${output}"
    DEPENDS "${source}"
    VERBATIM)
  set(PACKAGING_GZ_FILES ${PACKAGING_GZ_FILES} "${output}" PARENT_SCOPE)
endfunction()

foreach(page bbsintro.6 opl2-render.1)
  configure_file("${PACKAGING_DIR}/${page}.in" "${PACKAGING_OUT}/${page}" @ONLY)
  packaging_gzip("${PACKAGING_OUT}/${page}" "${PACKAGING_OUT}/${page}.gz")
endforeach()
packaging_gzip("${PACKAGING_DIR}/changelog" "${PACKAGING_OUT}/changelog.gz")
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_GZ_FILES})

# Debian keeps the programs of a games package in games/, on every user's PATH.
install(TARGETS bbsintro opl2-render RUNTIME DESTINATION games)
install(FILES "${PACKAGING_OUT}/bbsintro.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${PACKAGING_OUT}/opl2-render.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PACKAGING_DIR}/bbsintro.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PACKAGING_DIR}/org.example.bbsintro.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES "${PACKAGING_DIR}/icons/bbsintro-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME bbsintro.png)
endforeach()
install(FILES README.md LICENSE "${PACKAGING_DIR}/copyright" "${PACKAGING_OUT}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The intro as a DOS program, for a board's file area or a PC emulator.
if(BBSINTRO_DOS)
  install(FILES "${BBSINTRO_COM}" DESTINATION "${CMAKE_INSTALL_DATADIR}/bbsintro")
endif()
# What the README shows and links to: the screenshot, the recording, the pages of docs/.
file(GLOB PACKAGING_DOCS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/*.md" "${CMAKE_SOURCE_DIR}/docs/*.png"
     "${CMAKE_SOURCE_DIR}/docs/*.webp")
install(FILES ${PACKAGING_DOCS} DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")
install(FILES examples/board.toml examples/box.toml examples/box.hsc DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bbsintro)
set(CPACK_PACKAGE_VENDOR "bbsintro developers")
set(CPACK_PACKAGE_CONTACT "${BBSINTRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s bulletin-board advertisement intro on a model of a DOS PC")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# An amusement: its program in /usr/games, its man page in section 6.
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BBSINTRO_PACKAGE_MAINTAINER}")
# The run-time libraries (SDL2, zlib, the C++ runtime) come from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only --record needs ffmpeg.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
# CPack puts the summary above this as the first line of the description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A bulletin-board advertisement intro of the early 1990s, running as it
ran on a DOS PC with a VGA card and an FM sound card: a starfield, music
level bars and a message waving across the top on a double sine wave, in
320 x 200 with 256 colours, with an FM song throughout. A key press types
the board's advertisement on the text screen.
.
The intro runs on a software model of that PC (VGA, BIOS, timer,
keyboard, console, OPL2 FM chip, music player), in a window with sound,
or headless to record video, sound, frames, traces and the FM chip's
register logs (VGM and DRO). The package also holds opl2-render, which
renders an OPL2 register stream through the same chip model.")
include(CPack)
