# Library and test helpers. Sources are found by folder so that adding a file never touches a
# CMakeLists.txt.

# quillora_layer(name): builds src/<name>/*.cpp into quillora_<name>, linked to the layer before it.
# A folder without sources yet is skipped; the chain goes on from the last library made.
macro(quillora_layer name)
  file(GLOB _sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.qrc)
  list(FILTER _sources EXCLUDE REGEX "/sim/")
  set(_has_cpp FALSE)
  foreach(_s IN LISTS _sources)
    if(_s MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(quillora_${name} STATIC ${_sources} ${_qrc})
    target_include_directories(quillora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(QUILLORA_PREVIOUS)
      target_link_libraries(quillora_${name} PUBLIC ${QUILLORA_PREVIOUS})
    else()
      target_link_libraries(quillora_${name} PUBLIC
        Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg Qt6::Network ICU::uc ICU::i18n PkgConfig::PLIST)
    endif()
    set(QUILLORA_PREVIOUS quillora_${name})
    set(QUILLORA_TOP quillora_${name})
  endif()
endmacro()

# The simulated desktop implements the platform interfaces; it depends on the platform layer only.
macro(quillora_sim_layer)
  file(GLOB _sim CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/platform/sim/*.cpp ${PROJECT_SOURCE_DIR}/src/platform/sim/*.h)
  add_library(quillora_sim STATIC ${_sim})
  target_link_libraries(quillora_sim PUBLIC quillora_platform)
endmacro()

# quillora_test(file): one executable per tst_<topic>.cpp, registered with CTest, run offscreen.
function(quillora_test source)
  get_filename_component(_name ${source} NAME_WE)
  get_filename_component(_dir ${source} DIRECTORY)
  get_filename_component(_folder ${_dir} NAME)
  set(_target ${_folder}_${_name})
  add_executable(${_target} ${source})
  target_link_libraries(${_target} PRIVATE quillora_test_support Qt6::Test)
  # Tests may run the program itself (its probe mode), so it is built first.
  add_dependencies(${_target} quillora)
  add_test(NAME ${_folder}/${_name} COMMAND ${_target})
  set_tests_properties(${_folder}/${_name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUILLORA_EXECUTABLE=$<TARGET_FILE:quillora>"
    TIMEOUT 120)
endfunction()
