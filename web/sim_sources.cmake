# The simulator's layers that the WebAssembly builds take: script, run and gremlins whole,
# of the window only the camera's geometry and the recorder (neither touches SDL), and
# the command line with its main.
file(GLOB web_sim_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/sim/script/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/run/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/gremlins/*.cpp)
list(APPEND web_sim_sources
  ${PROJECT_SOURCE_DIR}/sim/window/camera_back.cpp
  ${PROJECT_SOURCE_DIR}/sim/window/recorder.cpp
  ${PROJECT_SOURCE_DIR}/sim/options.cpp)
set(web_sim_main ${PROJECT_SOURCE_DIR}/sim/main.cpp)
set(web_sim_exception_sources ${PROJECT_SOURCE_DIR}/sim/options.cpp ${web_sim_main})
