# tamblin_add_listed_folders(KIND <word> GLOBS <patterns...> FOLDERS <folders...>)
# adds each folder, in order, and stops the configuration when a listed folder
# has no CMakeLists.txt or when a folder matched by GLOBS has one but is not
# listed: a folder silently left out of the build would go unnoticed.
# Folders and patterns are relative to the current source directory.
function(tamblin_add_listed_folders)
  cmake_parse_arguments(ARG "" "KIND" "GLOBS;FOLDERS" ${ARGN})
  foreach(folder IN LISTS ARG_FOLDERS)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "${ARG_KIND} folder ${folder} is listed in the build but has no CMakeLists.txt")
    endif()
    add_subdirectory(${folder})
  endforeach()
  list(TRANSFORM ARG_GLOBS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM ARG_GLOBS APPEND /CMakeLists.txt)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_GLOBS})
  foreach(file IN LISTS present)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder IN_LIST ARG_FOLDERS)
      message(FATAL_ERROR "${ARG_KIND} folder ${folder} has a CMakeLists.txt but is not listed in the build")
    endif()
  endforeach()
endfunction()
