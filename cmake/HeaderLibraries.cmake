# Header-only libraries of the headless host, from Debian's packages (libstb-dev, libcli11-dev): stb's image
# writer for PNG and CLI11 for option parsing. Both are found in the build machine's /usr/include, also for the
# mingw cross build, which must not search /usr/include as a whole (glibc's headers would shadow mingw's).
# Each gets a forwarding folder in the build tree that holds only its own headers.

find_path(QUARN_STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(QUARN_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUARN_STB_INCLUDE_DIR OR NOT QUARN_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "stb_image_write.h or CLI/CLI.hpp not found: run scripts/install-deps.sh "
                        "(packages libstb-dev and libcli11-dev)")
endif()

set(_quarn_forward ${CMAKE_BINARY_DIR}/header-libraries)
file(MAKE_DIRECTORY ${_quarn_forward}/stb)
file(CREATE_LINK ${QUARN_STB_INCLUDE_DIR}/stb_image_write.h ${_quarn_forward}/stb/stb_image_write.h SYMBOLIC)
file(CREATE_LINK ${QUARN_CLI11_INCLUDE_DIR}/CLI ${_quarn_forward}/CLI SYMBOLIC)

add_library(quarn_header_libraries INTERFACE)
target_include_directories(quarn_header_libraries SYSTEM INTERFACE ${_quarn_forward})
