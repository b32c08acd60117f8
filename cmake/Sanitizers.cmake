# TAMBLIN_SANITIZE selects a sanitizer build for the whole tree:
#   address   AddressSanitizer + UndefinedBehaviorSanitizer
#   thread    ThreadSanitizer
set(TAMBLIN_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")

if(TAMBLIN_SANITIZE STREQUAL "address")
  set(_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(TAMBLIN_SANITIZE STREQUAL "thread")
  set(_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TAMBLIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown TAMBLIN_SANITIZE value: ${TAMBLIN_SANITIZE}")
endif()

if(_flags)
  add_compile_options(${_flags})
  add_link_options(${_flags})
endif()
