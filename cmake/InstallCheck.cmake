# An install copies what the build made and builds nothing, so after a build of only some
# targets it would stop at the first file not made, with half a tree in place. The first rule
# of the install checks every file the others copy from the build and, when one is missing,
# stops before anything is copied, saying the one command that makes them.
#
# Include this before any other install rule; install the build's own outputs with
# velvetreel_install_built(FILES file... DESTINATION dir) so that the check knows them.

add_custom_target(velvetreel-install-inputs)
set_property(TARGET velvetreel-install-inputs PROPERTY VELVETREEL_BUILT_FILES "")

function(velvetreel_install_built)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION" "FILES")
    install(FILES ${arg_FILES} DESTINATION ${arg_DESTINATION})
    set_property(TARGET velvetreel-install-inputs APPEND PROPERTY VELVETREEL_BUILT_FILES
                 ${arg_FILES})
endfunction()

# The programs are named by target here, as their files' names are known only at generation.
set(velvetreel_install_programs "$<TARGET_FILE:velvetreel>;$<TARGET_FILE:velvetreel-picture>")
if(TARGET velvetreel-window)
    list(APPEND velvetreel_install_programs "$<TARGET_FILE:velvetreel-window>")
endif()
install(CODE "
    set(built \"${velvetreel_install_programs};$<TARGET_PROPERTY:velvetreel-install-inputs,VELVETREEL_BUILT_FILES>\")
    set(missing \"\")
    foreach(file IN LISTS built)
        if(NOT EXISTS \"\${file}\")
            list(APPEND missing \"\${file}\")
        endif()
    endforeach()
    list(LENGTH missing missing_count)
    if(missing_count GREATER 0)
        list(GET missing 0 first)
        file(RELATIVE_PATH first \"${PROJECT_BINARY_DIR}\" \"\${first}\")
        set(more \"\")
        if(missing_count GREATER 1)
            math(EXPR others \"\${missing_count} - 1\")
            set(more \" and \${others} more\")
        endif()
        message(FATAL_ERROR \"nothing installed: the build has not made \${first}\${more} yet; \"
                \"build everything first: cmake --build ${PROJECT_BINARY_DIR}\")
    endif()
")
