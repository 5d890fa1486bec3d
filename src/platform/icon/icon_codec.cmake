# qv_icon_codec: reading .ico icon groups and resizing images; no operating system involved.
# Also built for the build machine by the host tools of a cross build (tools/host).
add_library(qv_icon_codec STATIC ${CMAKE_CURRENT_LIST_DIR}/ico_decoder.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/image_resize.cpp)
target_link_libraries(qv_icon_codec PUBLIC qv_base PRIVATE qv_warnings)
