# The version a built program reports (`--version`) and its package carries:
# the newest "v<major>.<minor>.<patch>" tag as git describes it, or, before
# any tag, the project's version with the number of commits and the commit
# ("0.1.0+git412.g38d4167"); outside a git checkout, the project's version.
# Debian compares such versions in the order they were made.
function(tamblin_package_version result)
  set(version ${PROJECT_VERSION})
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*" --long
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE described ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE described_status)
    if(described_status EQUAL 0 AND described MATCHES "^v([0-9][0-9.]*)-([0-9]+)-(g[0-9a-f]+)$")
      if(CMAKE_MATCH_2 EQUAL 0)
        set(version ${CMAKE_MATCH_1})
      else()
        set(version "${CMAKE_MATCH_1}+git${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      endif()
    else()
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commits ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(commits AND commit)
        set(version "${PROJECT_VERSION}+git${commits}.g${commit}")
      endif()
    endif()
  endif()
  set(${result} ${version} PARENT_SCOPE)
endfunction()

tamblin_package_version(TAMBLIN_PACKAGE_VERSION)
# One small generated header, included only by the programs' main files, so
# that a new commit recompiles those and nothing else.
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageVersion.h.in ${CMAKE_BINARY_DIR}/generated/PackageVersion.h @ONLY)
