# Turns GLSL files into string constants at build time.
#
# Included from CMakeLists.txt it defines quarn_embed_shaders(); run with `cmake -P` it writes a header and a
# source (ShaderSources.h and ShaderSources.cpp unless named otherwise). Every file becomes `shaders::<stem>` (or
# `<namespace>::<stem>`), its text byte for byte, written as adjacent raw string literals of at most kChunkBytes
# each (MSVC refuses single literals past 16 KB).

# Script mode (cmake -P) starts with no policies set.
cmake_policy(VERSION 3.25)

set(QUARN_EMBED_SHADERS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Keeps well below the 16 KB literal limit even when a chunk holds carriage returns written as escapes.
set(kChunkBytes 12000)

function(quarn_shader_stem path out_var)
    get_filename_component(stem "${path}" NAME)
    string(REGEX REPLACE "\\.glsl$" "" stem "${stem}")
    string(MAKE_C_IDENTIFIER "${stem}" stem)
    set(${out_var} "${stem}" PARENT_SCOPE)
endfunction()

# Picks a raw-string delimiter whose closing sequence does not occur in the text.
function(quarn_raw_delimiter text out_var)
    set(delim "glsl")
    set(n 0)
    while(TRUE)
        string(FIND "${text}" ")${delim}\"" at)
        if(at EQUAL -1)
            break()
        endif()
        math(EXPR n "${n} + 1")
        set(delim "glsl${n}")
    endwhile()
    set(${out_var} "${delim}" PARENT_SCOPE)
endfunction()

# Appends the C++ initialiser for `text` to the variable named by out_var.
function(quarn_append_literals text out_var)
    set(result "${${out_var}}")
    quarn_raw_delimiter("${text}" delim)
    string(LENGTH "${text}" remaining)
    if(remaining EQUAL 0)
        string(APPEND result "    \"\"")
    endif()
    while(remaining GREATER 0)
        if(remaining GREATER kChunkBytes)
            # Cut after the last newline of the window so no chunk splits a line (or a UTF-8 sequence).
            string(SUBSTRING "${text}" 0 ${kChunkBytes} window)
            string(FIND "${window}" "\n" last_newline REVERSE)
            if(last_newline GREATER 0)
                math(EXPR cut "${last_newline} + 1")
            else()
                # No newline: cut before a byte that continues a UTF-8 sequence (10xxxxxx).
                set(cut ${kChunkBytes})
                while(cut GREATER 1)
                    string(SUBSTRING "${text}" ${cut} 1 next_byte)
                    string(HEX "${next_byte}" next_hex)
                    if(NOT next_hex MATCHES "^[89ab]")
                        break()
                    endif()
                    math(EXPR cut "${cut} - 1")
                endwhile()
            endif()
        else()
            set(cut ${remaining})
        endif()
        string(SUBSTRING "${text}" 0 ${cut} chunk)
        string(SUBSTRING "${text}" ${cut} -1 text)
        math(EXPR remaining "${remaining} - ${cut}")
        # A compiler reads CR LF in a source file as one newline, also inside raw literals: keep CRs as escapes.
        string(REPLACE "\r" ")${delim}\" \"\\r\" R\"${delim}(" chunk "${chunk}")
        string(APPEND result "    R\"${delim}(${chunk})${delim}\"\n")
    endwhile()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# file(READ) drops carriage returns; when the text read is shorter than the file, rebuild it from the bytes.
function(quarn_read_exact path out_var)
    file(READ "${path}" text)
    file(SIZE "${path}" size)
    string(LENGTH "${text}" length)
    if(NOT length EQUAL size)
        file(READ "${path}" hex HEX)
        string(REGEX MATCHALL ".." bytes "${hex}")
        set(codes "")
        foreach(byte IN LISTS bytes)
            math(EXPR code "0x${byte}")
            if(code EQUAL 0)
                message(FATAL_ERROR "${path} contains a NUL byte")
            endif()
            list(APPEND codes ${code})
        endforeach()
        string(ASCII ${codes} text)
    endif()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(quarn_write_if_changed path content)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${content}")
endfunction()

# always_write: the build step must touch its declared output so the build tool sees it as newer than the
# inputs. The header only changes when a file is added or removed; it is a byproduct written only on change,
# so editing a .glsl recompiles one file.
function(quarn_write_shader_sources out_dir inputs always_write header_name namespace)
    string(REGEX REPLACE "\\.h$" ".cpp" source_name "${header_name}")
    set(header "// Generated from the GLSL files at build time. Do not edit.\n#pragma once\n\nnamespace ${namespace} {\n")
    set(source "// Generated from the GLSL files at build time. Do not edit.\n#include \"${header_name}\"\n\n")
    string(APPEND source "namespace ${namespace} {\n")
    set(seen "")
    foreach(path IN LISTS inputs)
        quarn_shader_stem("${path}" stem)
        if(stem IN_LIST seen)
            message(FATAL_ERROR "Two shader files map to the constant ${namespace}::${stem}; rename one: ${path}")
        endif()
        list(APPEND seen ${stem})
        quarn_read_exact("${path}" text)
        string(APPEND header "extern const char* const ${stem};\n")
        string(APPEND source "\n// ${path}\nconst char* const ${stem} =\n")
        quarn_append_literals("${text}" source)
        string(APPEND source "    ;\n")
    endforeach()
    string(APPEND header "}  // namespace ${namespace}\n")
    string(APPEND source "\n}  // namespace ${namespace}\n")
    file(MAKE_DIRECTORY "${out_dir}")
    quarn_write_if_changed("${out_dir}/${header_name}" "${header}")
    if(always_write)
        file(WRITE "${out_dir}/${source_name}" "${source}")
    else()
        quarn_write_if_changed("${out_dir}/${source_name}" "${source}")
    endif()
endfunction()

# quarn_embed_shaders(OUT_DIR dir FILES f1 f2 ... SOURCES_VAR var [HEADER name.h] [NAMESPACE ns]): adds the
# build step and returns the generated .cpp in var. The header is written once at configure time too, so it exists
# for the first compile and for tools that read compile_commands.json before a build. An effect's own GLSL files
# get a header and namespace of their own, so two effects may both have a file of the same name.
function(quarn_embed_shaders)
    cmake_parse_arguments(ARG "" "OUT_DIR;SOURCES_VAR;HEADER;NAMESPACE" "FILES" ${ARGN})
    if(NOT ARG_HEADER)
        set(ARG_HEADER ShaderSources.h)
    endif()
    if(NOT ARG_NAMESPACE)
        set(ARG_NAMESPACE shaders)
    endif()
    string(REGEX REPLACE "\\.h$" ".cpp" source_name "${ARG_HEADER}")
    list(SORT ARG_FILES)
    list(JOIN ARG_FILES "|" joined)
    quarn_write_shader_sources("${ARG_OUT_DIR}" "${ARG_FILES}" FALSE "${ARG_HEADER}" "${ARG_NAMESPACE}")
    add_custom_command(
        OUTPUT ${ARG_OUT_DIR}/${source_name}
        BYPRODUCTS ${ARG_OUT_DIR}/${ARG_HEADER}
        COMMAND ${CMAKE_COMMAND} "-DQUARN_SHADER_OUT_DIR=${ARG_OUT_DIR}" "-DQUARN_SHADER_FILES=${joined}"
                "-DQUARN_SHADER_HEADER=${ARG_HEADER}" "-DQUARN_SHADER_NAMESPACE=${ARG_NAMESPACE}"
                -P ${QUARN_EMBED_SHADERS_SCRIPT}
        DEPENDS ${ARG_FILES} ${QUARN_EMBED_SHADERS_SCRIPT}
        COMMENT "Embedding GLSL sources (${ARG_NAMESPACE})"
        VERBATIM)
    set(${ARG_SOURCES_VAR} ${ARG_OUT_DIR}/${source_name} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QUARN_SHADER_OUT_DIR)
    string(REPLACE "|" ";" files "${QUARN_SHADER_FILES}")
    quarn_write_shader_sources("${QUARN_SHADER_OUT_DIR}" "${files}" TRUE "${QUARN_SHADER_HEADER}"
                               "${QUARN_SHADER_NAMESPACE}")
endif()
