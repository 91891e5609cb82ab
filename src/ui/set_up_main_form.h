// What the window shows and holds before it is first on screen.
#pragma once

class MainForm;

// Records the start directory in the window's session, no file chosen, fills the
// description box, sets the waiting status and the caption.
void SetUpMainForm(MainForm& form);
