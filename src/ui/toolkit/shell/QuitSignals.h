#pragma once

// Turns the desktop's requests to end the program (SIGINT from a terminal's Ctrl+C, SIGTERM,
// SIGHUP at a logout) into a quit request on the user interface thread, so the program leaves
// through its normal exit path: the message loop ends with 128 + the signal's number. A second
// such signal while the first is being handled ends the process at once. Call once, from the
// user interface thread, after the first toolkit call; false when the handlers could not be
// installed.
bool QuitOnTerminationSignals();
