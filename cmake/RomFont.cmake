# The ROM font tables come from the free console fonts of Debian's console-data package,
# converted into a source file at build time.
set(CONSOLE_FONT_DIR "/usr/share/consolefonts" CACHE PATH "Folder of the console-data fonts")
set(ROM_FONT_8X16 "${CONSOLE_FONT_DIR}/default8x16.psf.gz")
set(ROM_FONT_8X8 "${CONSOLE_FONT_DIR}/cp850-8x8.psf.gz")
foreach(font ${ROM_FONT_8X16} ${ROM_FONT_8X8})
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "The console font ${font} is missing: install the Debian package "
                        "'console-data' (sudo apt-get install console-data).")
  endif()
endforeach()

if(CMAKE_CROSSCOMPILING)
  # The converter runs on the build machine, so a cross build is given a native one.
  set(PSF2CPP_EXECUTABLE "" CACHE FILEPATH "A psf2cpp built for the build machine")
  if(NOT EXISTS "${PSF2CPP_EXECUTABLE}")
    message(FATAL_ERROR "A cross build needs -DPSF2CPP_EXECUTABLE=<native psf2cpp> (scripts/web.sh builds one).")
  endif()
  set(PSF2CPP "${PSF2CPP_EXECUTABLE}")
else()
  find_package(ZLIB REQUIRED)
  add_executable(psf2cpp tools/psf2cpp.cpp)
  target_link_libraries(psf2cpp PRIVATE ZLIB::ZLIB)
  set(PSF2CPP psf2cpp)
endif()
set(ROM_FONT_SOURCE "${CMAKE_BINARY_DIR}/generated/rom_font_data.cpp")
add_custom_command(
  OUTPUT "${ROM_FONT_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${PSF2CPP} "${ROM_FONT_SOURCE}" kRomFont8x16 16 "${ROM_FONT_8X16}" kRomFont8x8 8 "${ROM_FONT_8X8}"
  DEPENDS ${PSF2CPP} "${ROM_FONT_8X16}" "${ROM_FONT_8X8}"
  COMMENT "Converting the console fonts into the ROM font tables")
