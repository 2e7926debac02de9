# The layers of the program: each folder of src/ is a library that sees the headers of its own
# folder and of the layers it links, and no others, so an include against the grain fails to
# compile. A layer's headers are reached through a folder of links made here, one link a header,
# under build/layers/<target>/.

# velvetreel_layer(TARGET FOLDER [EXCLUDE subfolder...]): TARGET's headers are FOLDER's (a path
# below src/), without the subfolders named, which are layers of their own.
function(velvetreel_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "EXCLUDE")
    set(source ${PROJECT_SOURCE_DIR}/src/${folder})
    set(root ${PROJECT_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${root})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.hpp)
    foreach(header ${headers})
        set(excluded FALSE)
        foreach(subfolder ${layer_EXCLUDE})
            if(header MATCHES "^${subfolder}/")
                set(excluded TRUE)
            endif()
        endforeach()
        if(NOT excluded)
            get_filename_component(directory ${root}/${folder}/${header} DIRECTORY)
            file(MAKE_DIRECTORY ${directory})
            file(CREATE_LINK ${source}/${header} ${root}/${folder}/${header} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# The program's own libraries do no I/O of their own: the console, files and the wall clock are
# the host's. Every file of theirs is compiled with this header first, which makes the direct
# calls fail to compile.
function(velvetreel_program_layer target)
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/src/no_direct_io.hpp)
endfunction()

# What the include folders hold is the whole of what a file may include: every compile goes
# through cmake/check_includes.sh, which reads the compiler's list of the headers the file used
# and fails the compile when one of the project's was reached by a path of its own (relative,
# climbing out of its folder, or absolute) instead of through the folders its layer sees, or a
# guarded library's header was reached by a part of the system that does not use the library:
# SDL's below the window, Emscripten's outside the page.
set(velvetreel_include_guards)
if(EMSCRIPTEN)
    foreach(guarded include/emscripten include/emscripten.h include/SDL include/SDL2)
        list(APPEND velvetreel_include_guards ${EMSCRIPTEN_SYSROOT}/${guarded})
    endforeach()
else()
    find_path(VELVETREEL_SDL_HEADERS SDL.h PATH_SUFFIXES SDL2)
    if(VELVETREEL_SDL_HEADERS)
        list(APPEND velvetreel_include_guards ${VELVETREEL_SDL_HEADERS})
    endif()
endif()

# velvetreel_include_check(OUTPUT_VARIABLE [MAY_SEE path...]): the launcher's command, before the
# compiler's; MAY_SEE names guarded folders the target uses without naming them as include
# folders (Emscripten's own headers).
function(velvetreel_include_check output)
    cmake_parse_arguments(PARSE_ARGV 1 check "" "" "MAY_SEE")
    set(command ${PROJECT_SOURCE_DIR}/cmake/check_includes.sh ${PROJECT_SOURCE_DIR})
    foreach(guard ${velvetreel_include_guards})
        list(APPEND command --guard ${guard})
    endforeach()
    foreach(path ${check_MAY_SEE})
        list(APPEND command --may-see ${path})
    endforeach()
    list(APPEND command --)
    set(${output} ${command} PARENT_SCOPE)
endfunction()

velvetreel_include_check(velvetreel_include_check_command)
set(CMAKE_CXX_COMPILER_LAUNCHER ${velvetreel_include_check_command})

# velvetreel_sees_emscripten(TARGET): the page's own code, the one part that uses Emscripten.
function(velvetreel_sees_emscripten target)
    velvetreel_include_check(command MAY_SEE ${EMSCRIPTEN_SYSROOT}/include/emscripten
                             ${EMSCRIPTEN_SYSROOT}/include/emscripten.h)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${command}")
endfunction()
