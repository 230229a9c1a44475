# The plugin's code is built in layers, each a static library that links only the layers below it:
#
#   platform  <-  gl  <-  ffgl  <-  framework  <-  effect (one per folder)  <-  plugin entry
#                     <-  diagnostics  <-'
#
# Sources include headers by their path from the repository root ("gl/GL.h"). A layer does not get the root as
# include directory: it gets a folder of its own in the build tree holding links to its own source folders only,
# and sees the layers below through what they publish. A header of a higher layer is then not found at all, so an
# upward include fails to compile instead of quietly tying the layers together. Two checks close the other ways
# up, each failing the build: an include by a path relative to the including file or an absolute one is refused
# (cmake/CheckLayerIncludes.cmake), and each layer is linked alone into a shared library with -Wl,--no-undefined
# against only the layers below, so a call into a higher layer, however it was declared, is an undefined symbol.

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

# The link-alone check needs a linker that reports undefined symbols of a shared library, which the sanitizer
# builds (their runtime lives in the executable) and the Windows build (a DLL resolves imports differently) lack.
if(NOT WIN32 AND NOT QUARN_SANITIZER)
    set(QUARN_LAYER_LINK_CHECK ON)
else()
    set(QUARN_LAYER_LINK_CHECK OFF)
endif()
set(QUARN_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake)

# quarn_layer_checks(target EXCLUDE_FROM_ALL? FOLDERS...): the include check of the layer's folders, run before
# the layer compiles, and the layer linked alone (target <target>_alone).
function(quarn_layer_checks target)
    cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "" "FOLDERS" ${ARGN})
    set(all ALL)
    set(exclude "")
    if(ARG_EXCLUDE_FROM_ALL)
        set(all "")
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    set(watched "")
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
        list(APPEND watched ${found})
    endforeach()
    set(stamp ${CMAKE_BINARY_DIR}/layers/${target}.includes-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DFOLDERS=${ARG_FOLDERS}" -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
                -P ${QUARN_LAYER_CHECK_SCRIPT}
        DEPENDS ${watched} ${QUARN_LAYER_CHECK_SCRIPT}
        COMMENT "Layer ${target}: includes by path from the root only"
        VERBATIM)
    add_custom_target(${target}_includes ${all} DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)

    if(QUARN_LAYER_LINK_CHECK)
        set(empty ${CMAKE_BINARY_DIR}/layers/empty.cpp)
        if(NOT EXISTS ${empty})
            file(WRITE ${empty} "// The link-alone check of a layer has no code of its own.\n")
        endif()
        add_library(${target}_alone SHARED ${exclude} ${empty})
        target_link_libraries(${target}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
        target_link_options(${target}_alone PRIVATE -Wl,--no-undefined)
        set_target_properties(${target}_alone PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
    endif()
endfunction()

# quarn_layer(target SOURCES... FOLDERS... BELOW... [EXCLUDE_FROM_ALL]): one layer as a static library, with its
# checks. Position-independent (it ends up in a shared library) and with hidden symbols, so the plugin exports
# nothing but its two entry points.
function(quarn_layer target)
    cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "" "SOURCES;FOLDERS;BELOW" ${ARGN})
    set(exclude "")
    if(ARG_EXCLUDE_FROM_ALL)
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    add_library(${target} STATIC ${exclude} ${ARG_SOURCES})
    quarn_layer_folders(${target} ${ARG_FOLDERS})
    target_link_libraries(${target} PUBLIC ${ARG_BELOW} PRIVATE quarn_warnings)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    quarn_layer_checks(${target} ${exclude} FOLDERS ${ARG_FOLDERS})
endfunction()
