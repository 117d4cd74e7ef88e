#include "plugin/plugin_shim.hpp"
#include "tarnix/corvane_plugin.hpp"
#include "tarnix/startup.hpp"

int main(int argc, char** argv) {
  tarnix::InitStartup();
  tarnix::CorvanePlugin corvane;
  plugin::Start(corvane, argc, argv);
  return tarnix::ExitStatus();
}
