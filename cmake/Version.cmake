# The version the three programs print: the project version, and the git revision when built from a
# checkout. The header is rewritten at every build (only when it changes), so a new commit shows up
# without configuring again.
set(WORKBENCH_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/WorkbenchVersion.h)
add_custom_target(workbench_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${WORKBENCH_VERSION_HEADER}
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/WriteVersion.cmake
  BYPRODUCTS ${WORKBENCH_VERSION_HEADER}
  COMMENT "Version header"
  VERBATIM)
add_library(workbench_version INTERFACE)
target_include_directories(workbench_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(workbench_version workbench_version_header)
foreach(program cctalk-workbench cctalk cctalk-vbus)
  if(TARGET ${program})
    target_link_libraries(${program} PRIVATE workbench_version)
  endif()
endforeach()
