#pragma once
// `vorx` with no subcommand: the game in a desktop window.

namespace vorx {

/// Plays in a window until it is closed or Application::Quit() is called. VORX_FRAMES=N quits
/// by itself after N frames (smoke tests). Returns the process exit code.
int RunWindow();

}  // namespace vorx
