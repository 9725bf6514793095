# The simulator's layers that the WebAssembly builds take: script, run, gremlins and mcp whole,
# and of the window only the camera's geometry and the recorder (neither touches SDL).
# The command line and its main go to the targets (the runner needs exceptions for them).
file(GLOB web_sim_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/sim/script/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/run/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/gremlins/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/mcp/*.cpp)
list(APPEND web_sim_sources
  ${PROJECT_SOURCE_DIR}/sim/window/camera_back.cpp
  ${PROJECT_SOURCE_DIR}/sim/window/recorder.cpp)
set(web_sim_options ${PROJECT_SOURCE_DIR}/sim/options.cpp)
set(web_sim_main ${PROJECT_SOURCE_DIR}/sim/main.cpp)
