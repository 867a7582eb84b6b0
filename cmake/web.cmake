# The page: the demo built with emscripten (emcmake cmake) as vrk.js and vrk.wasm, its own
# index.html and page.js beside them, and the data under Data/ with the baked face that the
# native tool bake_face made (VRK_BAKED_FACE): the page has no font reader and no tessellator.
# `web_page` assembles everything a static host needs in page/ of the build folder.
set(VRK_BAKED_FACE "" CACHE FILEPATH "The face geometry written by a native build's bake_face")
if(NOT VRK_BAKED_FACE OR NOT EXISTS "${VRK_BAKED_FACE}")
  message(FATAL_ERROR "VRK_BAKED_FACE must name the file a native build's bake_face wrote")
endif()

# The page's backend is VRK_BACKEND_SOURCES_web, listed with the others in CMakeLists.txt; the
# face comes baked instead of from the tessellator.
list(REMOVE_ITEM VRK_CORE_SOURCES text/face_tessellation.cpp)
list(APPEND VRK_CORE_SOURCES ${VRK_BACKEND_SOURCES_web} text/face_baked.cpp)

add_library(vrkcore STATIC ${VRK_CORE_SOURCES})
target_include_directories(vrkcore PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(vrkcore PUBLIC VRK_GL1ES)

add_executable(vrk app/web_main.cpp)
target_link_libraries(vrk PRIVATE vrkcore)
# Asyncify: the demo's one loop runs as on the desktop, and its waits and boxes hand the
# browser its turn instead of blocking the page.
target_link_options(vrk PRIVATE
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sMIN_WEBGL_VERSION=1
  -sMAX_WEBGL_VERSION=1
  -sGL_WORKAROUND_SAFARI_GETCONTEXT_BUG=0
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
  -lGL)

set(VRK_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
file(GLOB VRK_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Data/*)
add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VRK_PAGE_DIR}/Data
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/platform/web/index.html
          ${CMAKE_SOURCE_DIR}/platform/web/page.js $<TARGET_FILE_DIR:vrk>/vrk.js
          $<TARGET_FILE_DIR:vrk>/vrk.wasm ${VRK_PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VRK_DATA_FILES} ${VRK_PAGE_DIR}/Data
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VRK_BAKED_FACE} ${VRK_PAGE_DIR}/Data/face.glyphs
  DEPENDS vrk
  VERBATIM)
