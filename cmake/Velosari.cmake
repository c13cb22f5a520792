# velosari_library(<name> [DEPS libs...] [SYSLIBS libs...])
# One static library per subsystem folder, made of every .cpp in the folder.
function(velosari_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSLIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${VELOSARI_SDK_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSLIBS})
endfunction()

# velosari_test(<name> [LIBS libs...])
# One test program per test folder, registered once with CTest (each Wine start costs most of a second)
# and run under Wine from the test's source folder, where its fixtures live.
function(velosari_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${VELOSARI_SDK_INCLUDE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest_main gtest)
  target_compile_definitions(${name} PRIVATE VELOSARI_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# velosari_layer_test(<name> [LIBS libs...])
# A test program (as velosari_test) run under the Vulkan validation layer (Debian's
# vulkan-validationlayers, installed by scripts/deps.sh). The layer's errors and warnings go to a log file
# of the program's own, VALIDATION_LOG_W, which the test reads. The performance warnings are left out:
# they name input-layout elements that a vertex shader does not read, which Direct3D 12 allows by design
# (every pipeline of a layout shares it).
function(velosari_layer_test name)
  velosari_test(${name} ${ARGN})
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/layer-settings)
  set(layer_log ${settings}/validation-layer.log)
  file(WRITE ${settings}/vk_layer_settings.txt
       "khronos_validation.report_flags = error,warn\n"
       "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
       "khronos_validation.log_filename = ${layer_log}\n")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_SETTINGS_PATH=${settings}"
    TIMEOUT 900)
  target_compile_definitions(${name} PRIVATE VALIDATION_LOG_W=L"${layer_log}")
endfunction()

# velosari_test_shaders(<test>)
# Assembles the test's fixtures/*.asm with the project's assembler into <binary dir>/shader/ before the
# test is built, and tells the test where they are (SHADER_OBJECTS_DIR, relative to its working folder).
function(velosari_test_shaders test)
  set(shaderasm ${HOST_TOOLS_DIR}/shaderasm)
  if(NOT HOST_TOOLS_DIR OR NOT EXISTS ${shaderasm})
    message(FATAL_ERROR "shaderasm not found in '${HOST_TOOLS_DIR}': build the host tools first (scripts/build.sh)")
  endif()
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/*.asm)
  set(objects)
  foreach(source ${fixtures})
    get_filename_component(name ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/shader/${name}.cso)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/shader
      COMMAND ${shaderasm} ${source} -o ${object}
      DEPENDS ${source} ${shaderasm}
      COMMENT "Assembling test shader ${name}.cso" VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_target(${test}_objects DEPENDS ${objects})
  add_dependencies(${test} ${test}_objects)
  file(RELATIVE_PATH objects_dir ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/shader)
  target_compile_definitions(${test} PRIVATE SHADER_OBJECTS_DIR="${objects_dir}/")
endfunction()
