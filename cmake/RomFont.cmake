# The ROM font tables come from the free console fonts of Debian's console-data package,
# converted into a source file at build time.
set(CONSOLE_FONT_DIR "/usr/share/consolefonts" CACHE PATH "Folder of the console-data fonts")
set(ROM_FONT_8X16 "${CONSOLE_FONT_DIR}/default8x16.psf.gz")
# Code page 865's 8 x 8 font is code page 437's but for three glyphs (9Bh, 9Dh, AFh: the
# cent and yen signs and the right guillemet); code page 850's has those characters, at
# BDh, BEh and AFh.
set(ROM_FONT_8X8 "${CONSOLE_FONT_DIR}/cp865-8x8.psf.gz")
set(ROM_FONT_8X8_MENDS "${CONSOLE_FONT_DIR}/cp850-8x8.psf.gz")
set(ROM_FONT_8X8_PATCHES "+9b=${ROM_FONT_8X8_MENDS}:bd" "+9d=${ROM_FONT_8X8_MENDS}:be" "+af=${ROM_FONT_8X8_MENDS}:af")
foreach(font ${ROM_FONT_8X16} ${ROM_FONT_8X8} ${ROM_FONT_8X8_MENDS})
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
          ${ROM_FONT_8X8_PATCHES}
  DEPENDS ${PSF2CPP} "${ROM_FONT_8X16}" "${ROM_FONT_8X8}" "${ROM_FONT_8X8_MENDS}"
  COMMENT "Converting the console fonts into the ROM font tables")
