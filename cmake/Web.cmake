# The intro as a web page: the intro, the PC model and the page's host compiled to
# WebAssembly, with the page's own script and sound worklet, into WEB_OUTPUT_DIR:
# index.html, bbsintro.js, bbsintro.wasm and the icon favicon.png, nothing else to fetch
# but the board file reader below when a board file is given. Beside it the editor page,
# edit.html, with a module of its own.
set(WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page's three files go")

# The run core, and what the page shares with the window: pacing, the PC key table, the
# packed picture and its sharp scaling.
set(WEB_HOST_SOURCES src/host/run/run_core.cpp src/host/run/options.cpp src/host/run/progress_line.cpp
  src/host/text/ansi_text.cpp src/host/text/cp437.cpp src/host/board/board.cpp src/host/board/board_in_use.cpp src/host/capture/crc32.cpp
  src/host/board/unpack_board.cpp src/host/board/board_link.cpp src/host/board/song_check.cpp src/host/text/base64url.cpp
  src/host/realtime/frame_pacing.cpp src/host/realtime/real_time_pacer.cpp src/host/keys/pc_keys.cpp
  src/host/picture/packed_picture.cpp src/host/picture/scaling.cpp src/host/capture/sound_tail.cpp)
file(GLOB WEB_PAGE_SOURCES CONFIGURE_DEPENDS src/host/web/*.cpp)
set(WEB_DIR "${CMAKE_SOURCE_DIR}/src/host/web")

# The chip's lanes and the picture's loops, which a page runs every frame, as the browser's
# vector instructions, as the native build has them (every browser of the last years runs
# them); only there, since they make the rest larger for nothing.
set_source_files_properties(src/host/picture/packed_picture.cpp src/host/picture/scaling.cpp
  src/host/web/canvas_picture.cpp PROPERTIES COMPILE_OPTIONS -msimd128)
set_source_files_properties(src/pc/opl2/engine.cpp src/pc/opl2/reference.cpp src/pc/opl2/opl2.cpp src/pc/vga/vga_adapter.cpp src/pc/vga/monitor.cpp src/pc/machine.cpp src/pc/status_poller.cpp DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTIES COMPILE_OPTIONS -msimd128)

add_executable(bbsintro_web ${WEB_HOST_SOURCES} ${WEB_PAGE_SOURCES})
target_link_libraries(bbsintro_web PRIVATE intro)
target_compile_definitions(bbsintro_web PRIVATE BBSINTRO_VERSION="${PROJECT_VERSION}")
set_target_properties(bbsintro_web PROPERTIES
  OUTPUT_NAME bbsintro
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${WEB_OUTPUT_DIR}"
  LINK_DEPENDS "${WEB_DIR}/page.js;${WEB_DIR}/board_files.js;${WEB_DIR}/player.js;${WEB_DIR}/sound_worklet.js")
target_link_options(bbsintro_web PRIVATE
  # The run gives the browser its event loop back at every frame from inside the program.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  # Never suspended in: allocation and the library's throws (which go through the
  # exception trampolines). Left out, the drawing and the sound's hand-over that call
  # them are not rewritten to suspend either.
  "-sASYNCIFY_REMOVE=['operator new*','operator delete*','std::__2::__throw_*','std::terminate*','*::__throw_length_error*']"
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  "SHELL:--pre-js ${WEB_DIR}/sound_worklet.js"
  "SHELL:--post-js ${WEB_DIR}/player.js"
  "SHELL:--post-js ${WEB_DIR}/board_files.js"
  "SHELL:--post-js ${WEB_DIR}/page.js")
# The page's icon is the program's own.
add_custom_command(TARGET bbsintro_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/packaging/icons/bbsintro-32.png"
          "${WEB_OUTPUT_DIR}/favicon.png")

# The board file reader, a module of its own (board_reader.js and .wasm): the TOML reader
# is loaded only when a board file is given, so the player page keeps its weight.
set(WEB_TOML_INCLUDE "${CMAKE_BINARY_DIR}/toml-include")
file(MAKE_DIRECTORY "${WEB_TOML_INCLUDE}")
file(CREATE_LINK /usr/include/toml++ "${WEB_TOML_INCLUDE}/toml++" SYMBOLIC)
set(WEB_READER_SOURCES src/host/web/reader/board_reader.cpp src/host/board/board_file.cpp src/host/board/board_text.cpp
  src/host/board/board.cpp src/host/board/unpack_board.cpp src/host/board/song_check.cpp src/host/text/cp437.cpp
  src/host/capture/crc32.cpp)
add_executable(bbsintro_board_reader ${WEB_READER_SOURCES})
target_link_libraries(bbsintro_board_reader PRIVATE intro)
# Only toml++ from the system's headers: the compiler brings its own library.
target_include_directories(bbsintro_board_reader SYSTEM PRIVATE "${WEB_TOML_INCLUDE}")
# A module the page fetches when it needs it: OUTPUT_NAME.js and .wasm, made by the
# function EXPORT_NAME.
function(web_module target output_name export_name)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${WEB_OUTPUT_DIR}")
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1
    -sEXPORT_NAME=${export_name}
    -sENVIRONMENT=web
    -sFILESYSTEM=0
    -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,HEAPU8)
endfunction()
web_module(bbsintro_board_reader board_reader bbsCreateBoardReader)
add_dependencies(bbsintro_web bbsintro_board_reader)

# The editor page: edit.html and its script edit.js, and their module (board_editor.js and
# .wasm): the board file reader's code, the checks of the fields, the board file and link
# written, and the DOS program for its download. This build cannot make the DOS program
# (its compiler makes only WebAssembly): scripts/web.sh builds it natively and hands it
# over as DOS_COM_IMAGE; without one the editor offers no .COM.
set(DOS_COM_IMAGE "" CACHE FILEPATH "BBSINTRO.COM made by a native build, for the editor's download")
set(WEB_COM_SOURCE "${CMAKE_BINARY_DIR}/generated/com_image.cpp")
add_custom_command(OUTPUT "${WEB_COM_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${DOS_COM_IMAGE} -DSOURCE=${WEB_COM_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/Dos.cmake
  DEPENDS ${DOS_COM_IMAGE} ${CMAKE_SOURCE_DIR}/cmake/Dos.cmake
  COMMENT "The DOS program embedded for the editor page"
  VERBATIM)
add_executable(bbsintro_board_editor src/host/web/editor/board_editor.cpp ${WEB_READER_SOURCES}
  src/host/board/board_fields.cpp src/host/board/board_file_text.cpp src/host/board/board_link.cpp
  src/host/text/base64url.cpp src/host/run/com_image.cpp "${WEB_COM_SOURCE}")
target_link_libraries(bbsintro_board_editor PRIVATE intro)
target_include_directories(bbsintro_board_editor SYSTEM PRIVATE "${WEB_TOML_INCLUDE}")
web_module(bbsintro_board_editor board_editor bbsCreateBoardEditor)
# The pages' own files are copied whenever they change, their modules or not (the
# player's index.html too); board_files.js is the player's as well as the editor's.
set(WEB_EDIT_FILES "${WEB_DIR}/editor/edit.html" "${WEB_DIR}/editor/edit.js" "${WEB_DIR}/board_files.js"
  "${WEB_DIR}/index.html")
set(WEB_EDIT_COPIES "${WEB_OUTPUT_DIR}/edit.html" "${WEB_OUTPUT_DIR}/edit.js" "${WEB_OUTPUT_DIR}/board_files.js"
  "${WEB_OUTPUT_DIR}/index.html")
add_custom_command(OUTPUT ${WEB_EDIT_COPIES}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_EDIT_FILES} "${WEB_OUTPUT_DIR}"
  DEPENDS ${WEB_EDIT_FILES}
  VERBATIM)
add_custom_target(bbsintro_edit_page ALL DEPENDS ${WEB_EDIT_COPIES})
add_dependencies(bbsintro_web bbsintro_board_editor bbsintro_edit_page)
