#include "plugin/plugin_shim.hpp"
#include "corvane/corvane_plugin.hpp"
#include "corvane/startup.hpp"

int main(int argc, char** argv) {
  tarnix::InitStartup();
  tarnix::CorvanePlugin corvane;
  plugin::Start(corvane, argc, argv);
  return tarnix::ExitStatus();
}
