# cmake -DFOLDERS="<folder>;..." [-DROOT=<dir>] [-DSTAMP=<file>] -P CheckLayerIncludes.cmake
#
# Refuses an include that names its header by a path relative to the including file's folder ("../x.h") or by an
# absolute path: the compiler finds such a header whatever include directories the layer has, so it would reach a
# higher layer without failing to compile. A header of the layer's own folders is included by its path from the
# repository root, like every other.

if(NOT DEFINED ROOT)
    set(ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
set(faults "")
foreach(folder IN LISTS FOLDERS)
    if(IS_ABSOLUTE ${folder})
        set(dir ${folder})
    else()
        set(dir ${ROOT}/${folder})
    endif()
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${dir}/*.h ${dir}/*.hpp ${dir}/*.cpp ${dir}/*.c ${dir}/*.inl)
    foreach(file IN LISTS files)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS lines)
            if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
                set(path ${CMAKE_MATCH_1})
                if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/" OR path MATCHES "^[A-Za-z]:")
                    string(APPEND faults "\n  ${file}: #include \"${path}\"")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "layer includes by a relative or absolute path (include by the path from the repository "
                        "root, and only from a layer below):${faults}")
endif()
if(DEFINED STAMP)
    file(TOUCH ${STAMP})
endif()
