# The simulator's sources that the WebAssembly builds take: everything but the window.
file(GLOB web_sim_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sim/*.cpp)
list(FILTER web_sim_sources EXCLUDE REGEX "/(main|window|window_text)\\.cpp$")
set(web_sim_exception_sources ${PROJECT_SOURCE_DIR}/sim/options.cpp)
