# Pages "Promet" and "Uredjaji" are written in English; their translation into the language of the
# five pages is compiled by lrelease at build time and built into the program as a resource.
# `cmake --build build --target update_translations` brings the .ts file up to date with the sources.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(WORKBENCH_TS_FILES ${CMAKE_SOURCE_DIR}/data/translations/cctalk-workbench_bs.ts)

function(workbench_add_translations target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/traffic/*.cpp ${CMAKE_SOURCE_DIR}/devices/page/*.cpp)
  qt_add_translations(${target}
    TS_FILES ${WORKBENCH_TS_FILES}
    SOURCES ${sources}
    RESOURCE_PREFIX /i18n
    LUPDATE_OPTIONS -no-obsolete -locations none
    LRELEASE_OPTIONS -silent)
endfunction()

# For the test that the .ts file is complete, which lives where Qt6::lupdate is not visible.
get_target_property(lupdate_location Qt6::lupdate LOCATION)
set_property(GLOBAL PROPERTY WORKBENCH_LUPDATE "${lupdate_location}")
set_property(GLOBAL PROPERTY WORKBENCH_TS_FILES "${WORKBENCH_TS_FILES}")
