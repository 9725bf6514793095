# The simulator's layers that the WebAssembly builds take: script, run, camera and
# gremlins.
# The command line and its main go to the targets (the runner needs exceptions for them).
file(GLOB web_sim_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/sim/script/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/run/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/camera/*.cpp
  ${PROJECT_SOURCE_DIR}/sim/gremlins/*.cpp)
set(web_sim_options ${PROJECT_SOURCE_DIR}/sim/options.cpp)
set(web_sim_main ${PROJECT_SOURCE_DIR}/sim/main.cpp)
