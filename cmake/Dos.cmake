# DOS programs (.COM) built by Debian's own g++ from the program's own sources: 16-bit
# real-mode code (-m16, a 386 or later), freestanding, linked by src/dos/com.ld into one
# segment at origin 100h. add_dos_com(NAME [MAX_BYTES n] SOURCES...) builds
# ${CMAKE_BINARY_DIR}/dos/NAME.COM from the sources given plus the start-up and the memory
# moves; target dos_NAME, built by ALL. The image must be at most MAX_BYTES (default: the
# most a .COM can be), or the build fails.
#
# BBSINTRO.COM is also embedded into the native program (a generated .cpp of its bytes),
# for bbsintro --write-com; a build that cannot make it embeds none.
#
# Run as a script (cmake -P): with IMAGE and MAX_BYTES set, the size check; with IMAGE and
# SOURCE set, the embedding (IMAGE empty: no image).

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED SOURCE)
  cmake_minimum_required(VERSION 3.25)
  set(bytes "")
  set(size 0)
  if(IMAGE)
    file(READ ${IMAGE} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  endif()
  if(size EQUAL 0)
    set(bytes "0")
  endif()
  file(WRITE ${SOURCE}.tmp "// Generated from ${IMAGE} by cmake/Dos.cmake: do not edit.\n"
    "#include <cstddef>\n#include <cstdint>\n\nnamespace host {\n"
    "extern const uint8_t kComImage[];\nextern const size_t kComImageSize;\n"
    "const uint8_t kComImage[] = {\n${bytes}\n};\nconst size_t kComImageSize = ${size};\n}  // namespace host\n")
  file(COPY_FILE ${SOURCE}.tmp ${SOURCE} ONLY_IF_DIFFERENT)
  file(REMOVE ${SOURCE}.tmp)
  return()
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  file(SIZE ${IMAGE} size)
  if(size GREATER MAX_BYTES)
    file(REMOVE ${IMAGE})
    message(FATAL_ERROR "${IMAGE}: ${size} bytes, more than the ${MAX_BYTES} allowed")
  endif()
  message(STATUS "${IMAGE}: ${size} bytes (at most ${MAX_BYTES})")
  return()
endif()

if(EMSCRIPTEN)
  return()
endif()
find_program(DOS_CXX NAMES g++ DOC "g++ with 16-bit code generation (g++-multilib)")
if(DOS_CXX)
  # g++ -m16 needs the 32-bit C headers of g++-multilib even for freestanding C++.
  file(WRITE ${CMAKE_BINARY_DIR}/dos_probe.cpp "#include <cstdint>\n#include <array>\nstd::array<uint8_t, 2> a;\n")
  execute_process(COMMAND ${DOS_CXX} -m16 -ffreestanding -std=c++20 -fsyntax-only ${CMAKE_BINARY_DIR}/dos_probe.cpp
    RESULT_VARIABLE dos_probe OUTPUT_QUIET ERROR_QUIET)
  if(NOT dos_probe EQUAL 0)
    set(DOS_CXX "")
  endif()
endif()
set(DOS_EMBEDDED_SOURCE ${CMAKE_BINARY_DIR}/generated/com_image.cpp)
if(NOT DOS_CXX)
  message(STATUS "DOS build: g++ cannot make 16-bit code (install g++-multilib); no .COM is built")
  set(BBSINTRO_DOS OFF)
  execute_process(COMMAND ${CMAKE_COMMAND} -DIMAGE= -DSOURCE=${DOS_EMBEDDED_SOURCE} -P ${CMAKE_CURRENT_LIST_FILE})
  if(TARGET host)
    target_sources(host PRIVATE ${DOS_EMBEDDED_SOURCE})
  endif()
  return()
endif()
set(BBSINTRO_DOS ON)

set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/src/dos/com.ld)
set(DOS_START_SOURCES ${CMAKE_SOURCE_DIR}/src/dos/start.cpp ${CMAKE_SOURCE_DIR}/src/dos/runtime.cpp)
# -fbuiltin: small fixed-size copies stay inline moves instead of calls (the run-time still
# supplies the functions). -fno-pic: one segment, no global offset table. No stack
# protector, no branch-target markers, no thread-safe statics: nothing here to call. Data
# aligned as the ABI says, not wider: smaller, and the data block stays byte-placed.
set(DOS_FLAGS -m16 -march=i386 -Os -std=c++20 -ffreestanding -fbuiltin -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics
  -malign-data=abi -ffunction-sections -fdata-sections -I${CMAKE_SOURCE_DIR}/src)
get_directory_property(dos_project_options COMPILE_OPTIONS)
foreach(option ${dos_project_options})
  if(option MATCHES "^-W")
    list(APPEND DOS_FLAGS ${option})
  endif()
endforeach()
list(REMOVE_DUPLICATES DOS_FLAGS)

function(add_dos_com name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAX_BYTES" "")
  if(NOT arg_MAX_BYTES)
    set(arg_MAX_BYTES 65280)
  endif()
  set(sources ${arg_UNPARSED_ARGUMENTS} ${DOS_START_SOURCES})
  list(REMOVE_DUPLICATES sources)
  set(object_dir ${DOS_DIR}/${name}.objects)
  set(objects "")
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    string(REGEX REPLACE "[/.]" "_" rel ${rel})
    set(object ${object_dir}/${rel}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${DOS_CXX} ${DOS_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "DOS: ${rel}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(image ${DOS_DIR}/${name}.COM)
  add_custom_command(OUTPUT ${image}
    COMMAND ${DOS_CXX} -m16 -march=i386 -nostdlib -static -Wl,--gc-sections -Wl,-T,${DOS_LINKER_SCRIPT}
      -Wl,-Map,${DOS_DIR}/${name}.map ${objects} -o ${image}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${image} -DMAX_BYTES=${arg_MAX_BYTES} -P ${CMAKE_SOURCE_DIR}/cmake/Dos.cmake
    DEPENDS ${objects} ${DOS_LINKER_SCRIPT}
    COMMENT "DOS: ${name}.COM"
    VERBATIM)
  add_custom_target(dos_${name} ALL DEPENDS ${image})
  set(${name}_COM ${image} PARENT_SCOPE)
endfunction()

# BBSINTRO.COM: the intro's sources and the player, the very files the native program
# compiles, with the DOS side of the program's face.
file(GLOB_RECURSE DOS_INTRO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/intro/*.cpp)
file(GLOB DOS_SIDE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/dos/*.cpp)
add_dos_com(BBSINTRO MAX_BYTES 20480
  ${DOS_INTRO_SOURCES} ${CMAKE_SOURCE_DIR}/src/pc/music/hsc_player.cpp ${DOS_SIDE_SOURCES})

add_custom_command(OUTPUT ${DOS_EMBEDDED_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${BBSINTRO_COM} -DSOURCE=${DOS_EMBEDDED_SOURCE} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${BBSINTRO_COM} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "DOS: BBSINTRO.COM embedded for --write-com"
  VERBATIM)
if(TARGET host)
  target_sources(host PRIVATE ${DOS_EMBEDDED_SOURCE})
endif()
