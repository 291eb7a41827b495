# The DOS program held against the model in Debian's dosbox: the small DOS tools of the
# check (built like the program, by add_dos_com), the native side of the sine-table
# comparison, and the test dosbox_check (tests/dos/dosbox_check.py), added only where
# dosbox, Xvfb and xdotool are found and the program's .COM is built.
if(NOT BBSINTRO_DOS OR NOT BBSINTRO_TESTS)
  return()
endif()

set(DOS_TOOLS_DIR ${CMAKE_SOURCE_DIR}/tests/dos/tools)
# A tool is a .COM like the program: it carries the data block the linker script places.
function(add_dos_tool name)
  add_dos_com(${name} ${ARGN} ${CMAKE_SOURCE_DIR}/src/dos/com_block.cpp)
endfunction()
add_dos_tool(MODE50 ${DOS_TOOLS_DIR}/mode50.cpp)
add_dos_tool(VECTORS ${DOS_TOOLS_DIR}/vectors.cpp)
add_dos_tool(SCRDUMP ${DOS_TOOLS_DIR}/scrdump.cpp)
add_dos_tool(WAITKEY ${DOS_TOOLS_DIR}/waitkey.cpp)
add_dos_tool(BREAKAT ${DOS_TOOLS_DIR}/breakat.cpp)
# The tables on the DOS side's own sin and lround, the ones the program links (with the
# rest of its face the scroller's source calls, and the board it reads, so that it links whole).
add_dos_tool(SINETAB ${DOS_TOOLS_DIR}/sinetab.cpp ${CMAKE_SOURCE_DIR}/src/intro/effects/sine_scroller.cpp
  ${CMAKE_SOURCE_DIR}/src/intro/assets/advertised_board.cpp ${CMAKE_SOURCE_DIR}/src/intro/assets/song_image.cpp
  ${CMAKE_SOURCE_DIR}/src/intro/textscreen/exit_lines.cpp
  ${CMAKE_SOURCE_DIR}/src/dos/fpu.cpp ${CMAKE_SOURCE_DIR}/src/dos/video_bios.cpp ${CMAKE_SOURCE_DIR}/src/dos/memory.cpp)

add_executable(dos_sine_tables tests/dos/sine_tables.cpp)
target_link_libraries(dos_sine_tables PRIVATE intro)

find_program(DOSBOX_EXECUTABLE dosbox)
find_program(XVFB_EXECUTABLE Xvfb)
find_program(XDOTOOL_EXECUTABLE xdotool)
find_package(Python3 COMPONENTS Interpreter)
if(DOSBOX_EXECUTABLE AND XVFB_EXECUTABLE AND XDOTOOL_EXECUTABLE AND Python3_Interpreter_FOUND
   AND TARGET dos_BBSINTRO)
  add_test(NAME dosbox_check
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_check.py
      --bbsintro $<TARGET_FILE:bbsintro> --dos ${DOS_DIR} --sine-tables $<TARGET_FILE:dos_sine_tables>
      --scratch ${CMAKE_BINARY_DIR}/dosbox_check)
  # Alone, like the window test: dosbox runs the PC in real time and its key presses come
  # through the X server, which a machine busy with every other test would only delay.
  set_tests_properties(dosbox_check PROPERTIES TIMEOUT 1800 RUN_SERIAL TRUE)
else()
  message(STATUS "dosbox_check: needs dosbox, Xvfb, xdotool, python3 and BBSINTRO.COM; not added")
endif()
