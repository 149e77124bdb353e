# Compiler settings shared by every target of the project.

if(NIMBUS_SANITIZE)
  set(_nimbus_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_nimbus_san})
  add_link_options(-fsanitize=address,undefined)
endif()
if(NIMBUS_TSAN)
  if(NIMBUS_SANITIZE)
    message(FATAL_ERROR "NIMBUS_TSAN and NIMBUS_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(NIMBUS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NIMBUS_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for the fuzzer in every library; the targets themselves link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings are errors in our own code; third-party headers come in as system includes.
function(nimbus_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Werror)
endfunction()

# nimbus_library(NAME [SHARED] SOURCES ... ) — a library of our own with the project's warnings.
# Each library names its own include root (target_include_directories PUBLIC <folder>/include);
# the source tree as a whole is never an include path, so a target reaches only the headers
# of the libraries it links.
function(nimbus_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  nimbus_warnings(${name})
endfunction()

function(nimbus_executable name)
  add_executable(${name} ${ARGN})
  nimbus_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endfunction()
