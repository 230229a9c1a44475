# The plugin's code is built in layers, each a static library that links only the layers below it:
#
#   platform  <-  ffgl  <-  diagnostics  <-  framework  <-  effect (one per folder)  <-  plugin entry
#
# Sources include headers by their path from the repository root ("ffgl/GL.h"). A layer does not get the root as
# include directory: it gets a folder of its own in the build tree holding links to its own source folders only,
# and sees the layers below through what they publish. A header of a higher layer is then not found at all, so an
# upward include fails to compile instead of quietly tying the layers together.

# quarn_layer_folders(target folder...): publishes the source folders (relative to the repository root) of a layer
# under their own names.
function(quarn_layer_folders target)
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    foreach(folder IN LISTS ARGN)
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# quarn_layer(target SOURCES... FOLDERS... BELOW...): one layer as a static library. Position-independent (it
# ends up in a shared library) and with hidden symbols, so the plugin exports nothing but its two entry points.
function(quarn_layer target)
    cmake_parse_arguments(ARG "" "" "SOURCES;FOLDERS;BELOW" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    quarn_layer_folders(${target} ${ARG_FOLDERS})
    target_link_libraries(${target} PUBLIC ${ARG_BELOW} PRIVATE quarn_warnings)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
