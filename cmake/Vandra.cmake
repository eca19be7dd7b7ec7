# Shared CMake helpers of the project.

# The version both programs print with --version (the date honours
# SOURCE_DATE_EPOCH, so a rebuild of a release says the same).
string(TIMESTAMP VANDRA_RELEASE_DATE "%Y-%m-%d" UTC)
set(VANDRA_VERSION_DEFINITIONS
  VANDRA_VERSION="${PROJECT_VERSION}" VANDRA_RELEASE_DATE="${VANDRA_RELEASE_DATE}")

# Adds a subfolder only when it already has a CMakeLists.txt.
function(vandra_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt (used by tests/ and bench/).
function(vandra_all_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
      AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vandra_add_qtest(NAME <name> SOURCES <files...> [LIBRARIES <targets...>]
#                  [ENVIRONMENT <VAR=value...>] [TIMEOUT <seconds>])
# One QtTest executable registered with CTest. Widgets always run on the
# offscreen platform; tests never need a real display.
function(vandra_add_qtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBRARIES})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # A scripted report is prepared by a helper program beside the library.
  if(TARGET vandra-report-prepare)
    add_dependencies(${T_NAME} vandra-report-prepare)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=UTC;${T_ENVIRONMENT}")
endfunction()
