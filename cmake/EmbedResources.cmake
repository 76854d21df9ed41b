# Files of resources/ become byte arrays of the program, looked up by their name without extension.
set(ZORVAT_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
file(GLOB ZORVAT_RESOURCE_FILES CONFIGURE_DEPENDS ${ZORVAT_RESOURCE_DIR}/*)
list(FILTER ZORVAT_RESOURCE_FILES EXCLUDE REGEX "README")
set(ZORVAT_RESOURCE_CPP ${CMAKE_BINARY_DIR}/generated/EmbeddedResources.cpp)
add_custom_command(
    OUTPUT ${ZORVAT_RESOURCE_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUT=${ZORVAT_RESOURCE_CPP} "-DFILES=${ZORVAT_RESOURCE_FILES}"
            -P ${CMAKE_SOURCE_DIR}/cmake/GenerateResources.cmake
    DEPENDS ${ZORVAT_RESOURCE_FILES} ${CMAKE_SOURCE_DIR}/cmake/GenerateResources.cmake
    COMMENT "Embedding resources"
    VERBATIM)
