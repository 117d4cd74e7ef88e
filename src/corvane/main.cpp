#include "corvane/corvane_plugin.hpp"
#include "corvane/startup.hpp"
#include "plugin/plugin_shim.hpp"

int main(int argc, char** argv) {
  corvane::InitStartup();
  corvane::CorvanePlugin corvane;
  plugin::Start(corvane, argc, argv);
  return corvane::ExitStatus();
}
