# Installs the build into a scratch prefix and checks the tree a package is made from:
#   cmake -DBUILD_DIR=… -DSTAGE=… -DVERSION=… -DMETAINFO=… -P check_install.cmake
# The programs must find the core through their RUNPATH relative to themselves: a path into
# the build folder would work here and break on every other machine.
foreach(var BUILD_DIR STAGE VERSION METAINFO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(GLOB_RECURSE core RELATIVE "${STAGE}" "${STAGE}/lib*/libTonalDockCore.so*")
if(NOT core OR core MATCHES "\\.so(;|$)")
  message(FATAL_ERROR "expected the versioned core without a development link, found: '${core}'")
endif()
list(GET core 0 core)
get_filename_component(core_dir "${core}" DIRECTORY)

foreach(file bin/tonal_dock bin/tonal-dock-cli share/applications/tonal_dock.desktop
             share/icons/hicolor/scalable/apps/tonal_dock.svg
             share/metainfo/dock.tonal.tonal_dock.metainfo.xml)
  if(NOT EXISTS "${STAGE}/${file}")
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()

foreach(program tonal_dock tonal-dock-cli)
  file(READ_ELF "${STAGE}/bin/${program}" RUNPATH runpath RPATH rpath)
  if(NOT runpath STREQUAL "$ORIGIN/../${core_dir}" OR rpath)
    message(FATAL_ERROR "${program}: RUNPATH '${runpath}' RPATH '${rpath}', "
                        "expected RUNPATH '$ORIGIN/../${core_dir}' only")
  endif()
  # The dynamic loader lists what it would load, without starting the program.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LD_TRACE_LOADED_OBJECTS=1
                          "${STAGE}/bin/${program}"
    RESULT_VARIABLE result OUTPUT_VARIABLE loaded ERROR_VARIABLE loaded)
  string(FIND "${loaded}" "=> ${STAGE}/bin/../${core_dir}/libTonalDockCore.so" staged)
  if(NOT result EQUAL 0 OR loaded MATCHES "not found" OR staged EQUAL -1)
    message(FATAL_ERROR "${program} does not load the installed core:\n${loaded}")
  endif()
endforeach()

# SVG watermarks are drawn by a process the core starts from its own folder.
if(NOT EXISTS "${STAGE}/${core_dir}/tonal-dock-svg-raster")
  message(FATAL_ERROR "tonal-dock-svg-raster is not installed beside the core in ${core_dir}")
endif()

# The newest release in the AppStream data is the version being built.
file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]*)\"")
  message(FATAL_ERROR "${METAINFO} names no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${METAINFO}: newest release ${CMAKE_MATCH_1}, project version ${VERSION}")
endif()

file(REMOVE_RECURSE "${STAGE}")
