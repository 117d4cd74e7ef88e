/*
 * Chains the process-wide start-up calls; translations come first because terminal::Init must
 * follow them.
 */
#include "tarnix/startup.hpp"

#include "i18n/i18n.hpp"
#include "nimbra/configuration/config_helpers/config_helpers.hpp"
#include "nimbra/terminal/color.hpp"

namespace tarnix {

void InitStartup() {
  i18n::Init();
  terminal::Init();
  config_helpers::InitLocations();
}

}  // namespace tarnix
