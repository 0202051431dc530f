# One static library per source folder. Sources are picked up from the folder
# itself (not its subfolders), so adding a file needs no edit here.
function(tp_library name dir)
  cmake_parse_arguments(TP "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${TP_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${TP_DEPS})
  endif()
endfunction()

# Every executable we build carries its version in an ELF note (read back by
# FileVerGet, the stand-in for a Windows version resource).
function(tp_version_note target)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/version_note.c)
endfunction()

# One test executable per test folder; each test is registered with CTest.
function(tp_test name dir)
  cmake_parse_arguments(TP "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  tp_version_note(${name})
  target_link_libraries(${name} PRIVATE ${TP_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TP_SOURCE_DIR=${PROJECT_SOURCE_DIR};TP_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
