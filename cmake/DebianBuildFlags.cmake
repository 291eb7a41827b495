# Debian's hardening for the programs the package installs: the compiler and linker flags
# of dpkg-buildflags (stack protector, checked C library calls, format checks, read-only
# relocations bound at load time). Optimisation and debug information stay the build
# type's own. Left out where they do not belong: the sanitizer and fuzzer builds (their
# run-time checks the same calls), a Debug build (checked library calls need the
# optimiser) and the browser's compiler.
option(BBSINTRO_DPKG_BUILDFLAGS "Build with Debian's flags from dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
set(BBSINTRO_DEBIAN_FLAGS "" CACHE INTERNAL "The dpkg-buildflags flags the build uses")
if(BBSINTRO_DPKG_BUILDFLAGS AND DPKG_BUILDFLAGS_EXECUTABLE AND NOT EMSCRIPTEN AND NOT BBSINTRO_SANITIZE
   AND NOT BBSINTRO_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(debian_flags "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "DEB_${kind}_MAINT_STRIP=-g -O2"
              ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"  # the sources' names in the binaries start there
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (configure with -DBBSINTRO_DPKG_BUILDFLAGS=OFF to build without)")
    endif()
    if(kind STREQUAL LDFLAGS)
      string(APPEND CMAKE_EXE_LINKER_FLAGS " ${value}")
    else()
      string(APPEND CMAKE_CXX_FLAGS " ${value}")
    endif()
    string(APPEND debian_flags " ${kind}=${value}")
  endforeach()
  string(STRIP "${debian_flags}" debian_flags)
  set(BBSINTRO_DEBIAN_FLAGS "${debian_flags}" CACHE INTERNAL "The dpkg-buildflags flags the build uses")
  message(STATUS "dpkg-buildflags: ${debian_flags}")
elseif(BBSINTRO_DPKG_BUILDFLAGS AND NOT DPKG_BUILDFLAGS_EXECUTABLE AND NOT EMSCRIPTEN)
  message(STATUS "dpkg-buildflags: not found (Debian's dpkg-dev), built without Debian's flags")
endif()
