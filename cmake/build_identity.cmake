# Writes OUTPUT, a source file defining the build's identity: the git commit the build was made
# from (with "-modified" when the work tree differs from it), or "not from a git checkout". Run at
# every build; the file is rewritten only when the identity changes, so nothing else rebuilds.
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -P build_identity.cmake
set(identity "not from a git checkout")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit)
        set(identity "git ${commit}")
        execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain
                                --untracked-files=no
                        OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND changes)
            string(APPEND identity "-modified")
        endif()
    endif()
endif()
string(CONCAT text "// Written at build time by cmake/build_identity.cmake.\n"
         "#include \"host/launch/version.hpp\"\n\n"
         "std::string_view velvetreel::host::build_identity() {\n"
         "    return \"${identity}\";\n"
         "}\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
