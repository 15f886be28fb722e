# Warnings for our own targets only.
function(glimmerhorn_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      -Wno-sign-conversion -Wdouble-promotion -Wnon-virtual-dtor -Wold-style-cast)
  endif()
endfunction()
