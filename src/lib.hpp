#pragma once

namespace quillvane {

// Prepares everything and hands the main thread to the host's event loop;
// returns the exit status when the last window has closed.
int run(int argc, char** argv);

}  // namespace quillvane
