# Building blocks shared by every folder of the tree. A folder describes itself in a few lines:
#   sonavex_logic(voice DEPS sonavex_wav)                          library sonavex_voice_logic from src/voice/*,
#                                                                  Qt Core and DEPS only: no widget header compiles
#   sonavex_ui(voice DEPS sonavex_voice_logic sonavex_workbench)   library sonavex_voice_ui from src/voice/ui/*
#   sonavex_module(audio DEPS sonavex_common Qt5::Multimedia)      library sonavex_audio from src/audio/*
#   sonavex_unit_tests(audio DEPS sonavex_audio)                   tests/unit/audio/*.cpp -> unit_audio (GoogleTest)
#   sonavex_gui_tests(project DEPS sonavex_project)                tests/gui/project/tst_*.cpp -> one QtTest each
#   sonavex_e2e_tests(audio DEPS sonavex_audio)                    tests/e2e/audio/tst_*.cpp, need the virtual microphone
#   sonavex_bench(bench_engine SOURCES bench_engine.cpp DEPS snx_engine)

# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(sonavex_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

function(sonavex_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(sonavex_${name} STATIC ${sources})
  set_target_properties(sonavex_${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(sonavex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sonavex_${name} PUBLIC ${M_DEPS})
endfunction()

# EXCLUDE names files of the folder that belong to a smaller library of their own.
function(_sonavex_library target dir)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  foreach(excluded IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${M_DEPS})
endfunction()

# The widget-free half of a feature folder: its algorithms, file formats and flows. Widget headers are
# not on its include path, so `#include <QWidget>` fails to compile; the spelled-out module path
# `#include <QtWidgets/...>` would still resolve and is refused here.
function(sonavex_logic name)
  _sonavex_library(sonavex_${name}_logic ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
  target_link_libraries(sonavex_${name}_logic PUBLIC Qt5::Core)
  get_target_property(sources sonavex_${name}_logic SOURCES)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} widget_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]QtWidgets/")
    if(widget_includes)
      message(FATAL_ERROR "${source}: a logic library includes a widget header: ${widget_includes}")
    endif()
  endforeach()
endfunction()

# The tab and widgets of a feature folder, in its ui/ subfolder.
function(sonavex_ui name)
  _sonavex_library(sonavex_${name}_ui ${CMAKE_CURRENT_SOURCE_DIR}/ui ${ARGN})
  target_link_libraries(sonavex_${name}_ui PUBLIC Qt5::Widgets)
endfunction()

function(sonavex_unit_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(unit_${name} ${sources})
  if(NOT TARGET unit_tests)
    add_custom_target(unit_tests)
  endif()
  add_dependencies(unit_tests unit_${name})
  set_target_properties(unit_${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(unit_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(unit_${name} PRIVATE SONAVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME unit_${name} COMMAND unit_${name})
  set_tests_properties(unit_${name} PROPERTIES LABELS unit ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

function(_sonavex_qtests kind name lock)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(base ${src} NAME_WE)
    set(target ${kind}_${name}_${base})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${T_DEPS} sonavex_testsupport Qt5::Test)
    target_compile_definitions(${target} PRIVATE SONAVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS ${kind} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(lock)
      set_tests_properties(${target} PROPERTIES RESOURCE_LOCK ${lock})
    endif()
  endforeach()
endfunction()

function(sonavex_gui_tests name)
  _sonavex_qtests(gui ${name} "" ${ARGN})
endfunction()

# End-to-end tests share the one virtual microphone, so they never run at the same time.
function(sonavex_e2e_tests name)
  _sonavex_qtests(e2e ${name} virtual_audio ${ARGN})
endfunction()

function(sonavex_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()
