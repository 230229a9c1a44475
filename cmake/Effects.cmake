# Effects as data: one declaration per effect folder builds the effect's library and its own plugin binary.
#
#   quarn_add_effect(<name> FOLDER <dir> CLASS <class> ID <4 chars> NAME <host name> PLUGIN <binary name>
#                    [SHARED_GLSL <file>...])
#
# The folder (relative to the repository root) holds <class>.h, the .cpp files and the .glsl files of the effect;
# its GLSL files, and the helpers it shares with a family of effects (SHARED_GLSL, paths relative to the repository
# root, kept under effects/), become `shaders::<name>::<stem>` in "EffectShaders.h". The plugin binary is
# host/PluginEntry.cpp compiled against a generated "EffectDeclaration.h" that names the class, identifier and
# name, so adding an effect touches no C++ outside its folder. Targets: quarn_effect_<name> (the effect over the framework),
# quarn_effect_<name>_entry (what the entry point compiles against) and the plugin.

set(QUARN_EFFECT_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/effect)
set(QUARN_PLUGIN_ENTRY ${PROJECT_SOURCE_DIR}/host/PluginEntry.cpp)

function(quarn_add_effect name)
    cmake_parse_arguments(ARG "" "FOLDER;CLASS;ID;NAME;PLUGIN" "SHARED_GLSL" ${ARGN})
    foreach(required FOLDER CLASS ID NAME PLUGIN)
        if(NOT ARG_${required})
            message(FATAL_ERROR "quarn_add_effect(${name}): ${required} is missing")
        endif()
    endforeach()
    string(LENGTH "${ARG_ID}" id_length)
    if(NOT id_length EQUAL 4)
        message(FATAL_ERROR "quarn_add_effect(${name}): ID must be four characters, not \"${ARG_ID}\"")
    endif()
    # The host's name field holds 16 characters; a longer name would be cut.
    string(LENGTH "${ARG_NAME}" name_length)
    if(name_length GREATER 16)
        message(FATAL_ERROR "quarn_add_effect(${name}): NAME must be at most 16 characters, not \"${ARG_NAME}\"")
    endif()
    if(ARG_NAME MATCHES "[\"\\\\]" OR ARG_ID MATCHES "[\"\\\\]")
        message(FATAL_ERROR "quarn_add_effect(${name}): ID and NAME hold no quotes or backslashes")
    endif()
    set(folder ${PROJECT_SOURCE_DIR}/${ARG_FOLDER})
    set(header ${ARG_FOLDER}/${ARG_CLASS}.h)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
        message(FATAL_ERROR "quarn_add_effect(${name}): ${header} not found")
    endif()
    string(MAKE_C_IDENTIFIER "${name}" ident)
    set(generated ${CMAKE_BINARY_DIR}/generated/effects/${name})

    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB glsl CONFIGURE_DEPENDS ${folder}/*.glsl)
    foreach(shared IN LISTS ARG_SHARED_GLSL)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${shared})
            message(FATAL_ERROR "quarn_add_effect(${name}): ${shared} not found")
        endif()
        list(APPEND glsl ${PROJECT_SOURCE_DIR}/${shared})
    endforeach()
    set(library quarn_effect_${name})
    if(glsl)
        quarn_embed_shaders(OUT_DIR ${generated}/shaders FILES ${glsl} SOURCES_VAR shader_sources
                            HEADER EffectShaders.h NAMESPACE shaders::${ident})
    else()
        set(shader_sources "")
    endif()
    quarn_layer(${library} SOURCES ${sources} ${shader_sources} FOLDERS ${ARG_FOLDER} BELOW quarn_framework)
    target_include_directories(${library} PRIVATE ${generated}/shaders)

    set(QUARN_EFFECT_HEADER ${header})
    set(QUARN_EFFECT_CLASS ${ARG_CLASS})
    set(QUARN_EFFECT_ID ${ARG_ID})
    set(QUARN_EFFECT_NAME ${ARG_NAME})
    configure_file(${QUARN_EFFECT_TEMPLATES}/EffectDeclaration.h.in ${generated}/declaration/EffectDeclaration.h
                   @ONLY)
    add_library(${library}_entry INTERFACE)
    target_include_directories(${library}_entry INTERFACE ${generated}/declaration)
    target_link_libraries(${library}_entry INTERFACE ${library})

    # The plugin binary. Exports plugMain and SetLogCallback only.
    add_library(${ARG_PLUGIN} SHARED ${QUARN_PLUGIN_ENTRY})
    target_link_libraries(${ARG_PLUGIN} PRIVATE ${library}_entry quarn_warnings)
    set_target_properties(${ARG_PLUGIN} PROPERTIES
        PREFIX ""
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
        # A user's machine has no mingw runtime DLLs: link them in so only system DLLs are imported.
        target_link_options(${ARG_PLUGIN} PRIVATE -static -static-libgcc -static-libstdc++)
        # A CodeView record with a build id: crash reports name it, and the bundle's symbol file carries the same.
        target_link_options(${ARG_PLUGIN} PRIVATE -Wl,--build-id)
    elseif(QUARN_SANITIZER)
        # The sanitizer runtime lives in the executable that loads the library.
        target_link_options(${ARG_PLUGIN} PRIVATE -Wl,--exclude-libs,ALL)
    else()
        target_link_options(${ARG_PLUGIN} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
    endif()

    set_property(GLOBAL APPEND PROPERTY QUARN_EFFECTS ${name})
    set_property(GLOBAL PROPERTY QUARN_EFFECT_${name}_HEADER ${header})
    set_property(GLOBAL PROPERTY QUARN_EFFECT_${name}_CLASS ${ARG_CLASS})
endfunction()

# quarn_effect_catalogue(target): gives the target every declared effect and a generated "EffectCatalogue.h"
# listing them (name and factory), for tools that go over all effects.
function(quarn_effect_catalogue target)
    get_property(effects GLOBAL PROPERTY QUARN_EFFECTS)
    set(QUARN_CATALOGUE_INCLUDES "")
    set(QUARN_CATALOGUE_ENTRIES "")
    foreach(name IN LISTS effects)
        get_property(header GLOBAL PROPERTY QUARN_EFFECT_${name}_HEADER)
        get_property(class GLOBAL PROPERTY QUARN_EFFECT_${name}_CLASS)
        string(APPEND QUARN_CATALOGUE_INCLUDES "#include \"${header}\"\n")
        string(APPEND QUARN_CATALOGUE_ENTRIES
               "    {\"${name}\", []() -> std::unique_ptr<FXBase> { return std::make_unique<${class}>(); }},\n")
        target_link_libraries(${target} PRIVATE quarn_effect_${name})
    endforeach()
    set(dir ${CMAKE_BINARY_DIR}/generated/catalogue/${target})
    configure_file(${QUARN_EFFECT_TEMPLATES}/EffectCatalogue.h.in ${dir}/EffectCatalogue.h @ONLY)
    target_include_directories(${target} PRIVATE ${dir})
endfunction()
