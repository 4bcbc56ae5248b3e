#pragma once
// `vorx` with no subcommand: the game in a desktop window.

#include <string>

namespace vorx {

class ReplayPlayer;
struct ReplayOutcome;

/// Plays in a window until it is closed, Ctrl+Q is pressed or Application::Quit() is called;
/// the scene and the engine are torn down normally before it returns. While it runs every log
/// line also goes to <data folder>/vorx.log (started afresh each run) and F12 saves the frame to
/// <data folder>/screenshots/vorx-NNNN.png with its control map beside it (.controls.txt). The
/// window opens as <data folder>/device.json says (size, place, full screen, vsync; see
/// SettingsStore), the stored volumes and quality level are applied once the game is built, and
/// every resize, move and change of full screen is saved there again.
/// VORX_FRAMES=N quits by itself after N frames (smoke tests). Every run is recorded into
/// <data folder>/replays/ (see app/replay.h). Returns the process exit code.
int RunWindow();

/// Plays a prepared recording in a window: the recorded frame times paced by the real clock,
/// the recorded input instead of the live one; Esc pauses and resumes the viewing, Ctrl+Q and
/// the close button end it. The last frame stays on screen once the recording ends. With
/// `verify`, stops at the first per-second hash that differs. F12 saves the next drawn frame into
/// <screenshotFolder>/screenshots/ (the replay's own data folder is temporary). `outcome` tells
/// what was played. Returns 0, or 1 when no window or renderer could be opened.
int RunWindowReplay(ReplayPlayer& player, bool verify, const std::string& screenshotFolder,
                    ReplayOutcome& outcome);

}  // namespace vorx
