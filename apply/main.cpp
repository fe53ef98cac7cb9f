// apply: the application form, on the front end the command line picks.
#include "apply/apply.h"
#include "frontends/launcher/launcher.h"

int main(int argc, char** argv) {
  zl::ProgramDefinition def;
  def.name = "apply";
  def.installedName = "zlpack-apply";
  def.summary = "the Zephyrlancers application form: fill it in, send the answers file it writes";
  def.rowsShown = 28;
  // An 80 x 24 terminal shows 24 of the 28 rows, following the menu and the
  // field being filled in.
  def.rowsNeeded = 24;
  def.prepare = [](const zl::ParsedOptions&, zl::FrontendConfig&) { return zl::ProgramMain(zl::apply::ApplyMain); };
  return zl::RunLauncher(def, argc, argv);
}
