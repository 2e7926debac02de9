# The picture library's part that needs neither libpng nor the file system: the PNG's header,
# the colours as attributes, the plane files and the scene's rules. The tool builds on it, and
# the page's scene converter is it compiled to WebAssembly (src/host/web).
add_library(velvetreel_picture_rules STATIC ${CMAKE_CURRENT_LIST_DIR}/picture_planes.cpp
            ${CMAKE_CURRENT_LIST_DIR}/scene_rules.cpp)
target_include_directories(velvetreel_picture_rules PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velvetreel_picture_rules PUBLIC velvetreel_display velvetreel_options)
