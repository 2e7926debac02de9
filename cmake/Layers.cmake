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
