# Warnings for the project's own targets; third-party headers come in as system headers.
add_library(zentrel_warnings INTERFACE)
target_compile_options(zentrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference)
