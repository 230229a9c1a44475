# OpenGL loader: glad 2 from Debian's python3-glad, generated into the build tree for gl:core=4.1, so a call
# to anything past 4.1 does not compile. Generation runs at configure time and again only when the
# generator command changes or the output is missing; generated files are never committed.

find_program(QUARN_GLAD_EXECUTABLE glad)
if(NOT QUARN_GLAD_EXECUTABLE)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(QUARN_GLAD_COMMAND ${Python3_EXECUTABLE} -m glad)
else()
    set(QUARN_GLAD_COMMAND ${QUARN_GLAD_EXECUTABLE})
endif()

set(QUARN_GLAD_API "gl:core=4.1")
# GL_KHR_debug: the plugin only names its passes with debug groups, and only in a debug context; the headless host
# and the tests install the message callback in their own contexts. The parallel-compile extensions let main
# program variants build in the background.
set(QUARN_GLAD_EXTENSIONS "GL_ARB_timer_query,GL_KHR_debug,GL_KHR_parallel_shader_compile,GL_ARB_parallel_shader_compile")

function(quarn_generate_glad out_dir)
    set(cmd ${QUARN_GLAD_COMMAND} --quiet --reproducible --api ${QUARN_GLAD_API}
            --extensions ${QUARN_GLAD_EXTENSIONS} --out-path ${out_dir} c)
    set(stamp_file ${out_dir}/glad.command)
    string(REPLACE ";" " " cmd_text "${cmd}")
    set(old_text "")
    if(EXISTS ${stamp_file})
        file(READ ${stamp_file} old_text)
    endif()
    if(NOT old_text STREQUAL cmd_text OR NOT EXISTS ${out_dir}/src/gl.c OR NOT EXISTS ${out_dir}/include/glad/gl.h)
        message(STATUS "Generating the GL loader: ${cmd_text}")
        file(REMOVE_RECURSE ${out_dir})
        execute_process(COMMAND ${cmd} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0 OR NOT EXISTS ${out_dir}/src/gl.c)
            message(FATAL_ERROR "glad failed (${rc}): ${out}${err}")
        endif()
        file(WRITE ${stamp_file} "${cmd_text}")
    endif()
endfunction()

set(QUARN_GLAD_DIR ${CMAKE_BINARY_DIR}/generated/glad)
quarn_generate_glad(${QUARN_GLAD_DIR})

add_library(glad_gl STATIC ${QUARN_GLAD_DIR}/src/gl.c)
target_include_directories(glad_gl SYSTEM PUBLIC ${QUARN_GLAD_DIR}/include)
set_target_properties(glad_gl PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
