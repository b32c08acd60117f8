# Warning flags shared by every target of the tree.
function(tamblin_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2
    -Wimplicit-fallthrough)
  if(TAMBLIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
