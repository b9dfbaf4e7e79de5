# mg_embed_resource(<list var> NAME <name> TYPE <type> FILE <path> [DEPENDS <targets>])
# Turns FILE into a generated source that registers it as resource NAME of TYPE from a static
# initialiser (cmake/EmbedResource.cmake writes it) and appends that source to <list var>.
function(mg_embed_resource outVar)
    # The caller's scope is the function's: the script's place comes from where it is defined.
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResource.cmake)
    cmake_parse_arguments(R "" "NAME;TYPE;FILE" "DEPENDS" ${ARGN})
    get_filename_component(stem ${R_FILE} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/res_${R_NAME}_${stem}.cpp)
    add_custom_command(OUTPUT ${generated}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${R_FILE} -DOUTPUT=${generated} -DNAME=${R_NAME} -DTYPE=${R_TYPE}
                -P ${script}
        DEPENDS ${R_FILE} ${R_DEPENDS} ${script}
        COMMENT "Embedding resource ${R_NAME}")
    set(${outVar} ${${outVar}} ${generated} PARENT_SCOPE)
endfunction()
