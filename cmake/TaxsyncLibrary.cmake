# taxsync_library(NAME DIRS dir... [PUBLIC lib...] [PRIVATE lib...]): a static library of every
# .cpp below the folders. PUBLIC are the libraries its headers include, which its users get with
# it; PRIVATE those only its sources use. Files are globbed so that adding a source file needs no
# CMake edit.
function(taxsync_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# taxsync_tests(NAME DIR [QT] LINKS ...): one GoogleTest program of every .cpp in DIR
# (recursively). QT gives it a main() that creates the Qt application first.
function(taxsync_tests name dir)
  cmake_parse_arguments(ARG "QT" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_QT)
    set(test_main taxsync_qt_test_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} taxsync_test_support GTest::gtest GTest::gmock
                        ${test_main})
  target_compile_definitions(${name} PRIVATE
    TAXSYNC_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TAXSYNC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
