# Warning flags shared by every target of the tree.
function(tamblin_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2
    -Wimplicit-fallthrough)
  # GCC 12 reports impossible overlaps in inlined std::string concatenation
  # at -O2 and above (GCC bug 105329); the warning says nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TAMBLIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC's null-dereference analysis only runs in optimised builds, where it
    # flags pointers already checked once they are inlined through Qt's
    # QPointer and QWidget accessors; it stays a warning there, not a failure.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-error=null-dereference>)
    endif()
  endif()
endfunction()
