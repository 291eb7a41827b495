# The intro, the program's face (pc/dos.h) and the HSC player as freestanding 16-bit code,
# the way they are built for a real DOS PC: no library, no exceptions, no run-time type
# information, and nothing of 32-bit libgcc (16-bit code cannot link it, so no 64-bit
# division either). The target `freestanding_check` compiles them with g++ -m16 into
# objects and then reads the objects' symbols: every function they call must be one of
# their own, one of the program's face, or one of the few a DOS compiler's run-time gives
# (the memory moves the compiler itself emits, and the maths of the sine tables); and no
# object may hold a static constructor, which the DOS start-up would have to run.
# The test `freestanding_build` builds the target, so a test run fails where the intro
# stops being freestanding. cmake/Dos.cmake links the same sources into BBSINTRO.COM.
#
# Run as a script (cmake -P) with NM and OBJECTS set, this file is the symbol check itself.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  set(runtime memcpy memmove memset memcmp abs sin lround)
  set(defined "")
  foreach(object ${OBJECTS})
    execute_process(COMMAND ${NM} -C --defined-only ${object} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "nm cannot read ${object}")
    endif()
    string(REPLACE "\n" ";" lines "${out}")
    foreach(line ${lines})
      if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        set(symbol "${CMAKE_MATCH_1}")
        list(APPEND defined "${symbol}")
        if(symbol MATCHES "^_GLOBAL__sub_I_")
          list(APPEND faults "${object}: a static constructor (${symbol})")
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(object ${OBJECTS})
    execute_process(COMMAND ${NM} -C --undefined-only ${object} OUTPUT_VARIABLE out)
    string(REPLACE "\n" ";" lines "${out}")
    foreach(line ${lines})
      if(NOT line MATCHES "^ *U (.+)$")
        continue()
      endif()
      set(symbol "${CMAKE_MATCH_1}")
      # The face's own functions: free functions of namespace pc whose parameters hold
      # no library type but the fixed-size array of the status block.
      string(REPLACE "std::array<" "" plain "${symbol}")
      if(symbol IN_LIST defined OR symbol IN_LIST runtime)
        continue()
      elseif(symbol MATCHES "^pc::[A-Za-z0-9]+\\(" AND NOT plain MATCHES "std::")
        continue()
      endif()
      list(APPEND faults "${object}: needs ${symbol}")
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "not freestanding:\n  ${text}")
  endif()
  list(LENGTH OBJECTS count)
  message(STATUS "freestanding: ${count} objects need only themselves, the program's face and the run-time")
  return()
endif()

if(EMSCRIPTEN)
  return()
endif()
find_program(FREESTANDING_CXX NAMES g++ DOC "g++ with 16-bit code generation (g++-multilib)")
if(NOT FREESTANDING_CXX)
  message(STATUS "freestanding check: no g++ found, the check target is not defined")
  return()
endif()

set(freestanding_dir ${CMAKE_BINARY_DIR}/freestanding)
# The face as a program sees it, the song format, and a player and a chip writer in static
# storage: built without start-up code, and with a writer whose table calls nothing of
# the run-time (no operator delete).
set(freestanding_face ${freestanding_dir}/face.cpp)
file(CONFIGURE OUTPUT ${freestanding_face} CONTENT [[
#include "pc/dos.h"
#include "pc/music/hsc_format.h"
#include "pc/music/hsc_player.h"

namespace {
class PortChip final : public pc::OplWriter {
 public:
  void WriteRegister(uint8_t reg, uint8_t value) override {
    pc::PortOut(0x388, reg);
    pc::PortOut(0x389, value);
  }
};
constinit PortChip Chip;
constinit pc::HscPlayer Player;
}  // namespace

void FreestandingTick() { Player.Tick(Chip); }
]])

# -fno-pic: a DOS program is loaded at a segment, not reached through a global offset
# table (and 16-bit code cannot hold the table's 32-bit relocations).
set(freestanding_flags -m16 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -std=c++20 -Os
  -I${CMAKE_SOURCE_DIR}/src -Werror)
get_directory_property(project_options COMPILE_OPTIONS)
foreach(option ${project_options})
  if(option MATCHES "^-W")
    list(APPEND freestanding_flags ${option})
  endif()
endforeach()
list(REMOVE_DUPLICATES freestanding_flags)

file(GLOB_RECURSE freestanding_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/intro/*.cpp)
list(APPEND freestanding_sources ${CMAKE_SOURCE_DIR}/src/pc/music/hsc_player.cpp ${freestanding_face})
set(freestanding_objects "")
foreach(source ${freestanding_sources})
  if(source STREQUAL freestanding_face)
    set(name face.cpp)
  else()
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
  endif()
  string(REGEX REPLACE "[/.]" "_" name ${name})
  set(object ${freestanding_dir}/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${FREESTANDING_CXX} ${freestanding_flags} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Freestanding 16-bit: ${name}"
    VERBATIM)
  list(APPEND freestanding_objects ${object})
endforeach()

add_custom_target(freestanding_check
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=${freestanding_objects}"
    -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${freestanding_objects}
  COMMENT "Freestanding 16-bit: the objects' symbols"
  VERBATIM)

if(BBSINTRO_TESTS)
  add_test(NAME freestanding_build
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target freestanding_check)
endif()
