#pragma once
// The command line: play, sim, prefs, screenshot. Kept in a library so tests can drive it.

namespace vorx {

/// Parses the arguments and runs the chosen command; returns the process exit code.
int RunCli(int argc, char** argv);

}  // namespace vorx
