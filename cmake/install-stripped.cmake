# Run at install time for one installed binary FILE (relative to the prefix): its debug
# symbols go to .debug/NAME.debug beside it, where gdb looks by the debug link, and the
# binary is stripped of them. Both stay in the install manifest, so uninstall removes them.
set(binary "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${FILE}")
get_filename_component(folder "${binary}" DIRECTORY)
get_filename_component(name "${binary}" NAME)
set(debug "${folder}/.debug/${name}.debug")
file(MAKE_DIRECTORY "${folder}/.debug")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${binary}" "${debug}"
  RESULT_VARIABLE failed)
if(NOT failed)
  # The link is by name, from the folder gdb searches, so that it checksums the file.
  execute_process(COMMAND "${STRIP}" --strip-debug --strip-unneeded "${binary}"
    RESULT_VARIABLE failed)
endif()
if(NOT failed)
  execute_process(COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${debug}" "${binary}"
    RESULT_VARIABLE failed)
endif()
if(failed)
  message(FATAL_ERROR "cannot split the debug symbols of ${binary}")
endif()
message(STATUS "Installing: ${debug}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${debug}")
