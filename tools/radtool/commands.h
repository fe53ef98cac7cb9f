// radtool's render and play subcommands, in files of their own. Each takes the
// arguments after the subcommand's name (argv[0] is the first of them) and
// returns the process exit code: 0 success, 1 a rejected module or a failed
// run, 2 a usage or file error.
#pragma once

int RadtoolRender(int argc, char** argv);  // tools/radtool/cmd_render.cpp
int RadtoolPlay(int argc, char** argv);    // tools/radtool/cmd_play.cpp
