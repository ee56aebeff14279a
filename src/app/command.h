// The `citybus` command line.
#pragma once

namespace cb::app {

// Parses the arguments and runs the subcommand; returns the exit code.
int runCommand(int argc, char** argv);

}  // namespace cb::app
