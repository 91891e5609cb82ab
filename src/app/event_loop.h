// The one event loop.
#pragma once

#include <memory>

class MainForm;

// Shows the main window and hands on every queued event until the window's
// close request; then releases the window and the form. An error raised by
// a handler leaves the loop for good, with the window left as it is.
void RunEventLoop(std::unique_ptr<MainForm>& form, int showCommand);
