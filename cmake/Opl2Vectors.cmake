# The chip's reference vectors, kept in tests/data/opl2-vectors with their samples
# compressed, are made whole in the build folder: the streams copied, the samples
# unpacked. Target opl2_vectors; OPL2_VECTORS_DIR names the folder.
find_program(XZ_EXECUTABLE xz REQUIRED)
set(OPL2_VECTORS_SOURCE_DIR "${CMAKE_SOURCE_DIR}/tests/data/opl2-vectors")
set(OPL2_VECTORS_DIR "${CMAKE_BINARY_DIR}/opl2-vectors")
file(MAKE_DIRECTORY "${OPL2_VECTORS_DIR}")
file(GLOB OPL2_VECTOR_FILES CONFIGURE_DEPENDS "${OPL2_VECTORS_SOURCE_DIR}/*")
set(OPL2_VECTOR_OUTPUTS)
foreach(packed ${OPL2_VECTOR_FILES})
  get_filename_component(name "${packed}" NAME)
  if(name MATCHES "\\.xz$")
    string(REGEX REPLACE "\\.xz$" "" plain "${name}")
    add_custom_command(OUTPUT "${OPL2_VECTORS_DIR}/${plain}"
      COMMAND ${CMAKE_COMMAND} -E copy "${packed}" "${OPL2_VECTORS_DIR}/${name}"
      COMMAND ${XZ_EXECUTABLE} --decompress --force "${OPL2_VECTORS_DIR}/${name}"
      DEPENDS "${packed}" VERBATIM)
  else()
    set(plain "${name}")
    add_custom_command(OUTPUT "${OPL2_VECTORS_DIR}/${plain}"
      COMMAND ${CMAKE_COMMAND} -E copy "${packed}" "${OPL2_VECTORS_DIR}/${plain}"
      DEPENDS "${packed}" VERBATIM)
  endif()
  list(APPEND OPL2_VECTOR_OUTPUTS "${OPL2_VECTORS_DIR}/${plain}")
endforeach()
add_custom_target(opl2_vectors DEPENDS ${OPL2_VECTOR_OUTPUTS})
