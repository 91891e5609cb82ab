// The files named on the program's command line.
#pragma once

class MainForm;

// Has the window choose the file named on the command line once the event
// loop runs (more than one file: a notice); nothing without arguments. A
// relative name is resolved now, against the directory the program started in.
void ChooseCommandLineFiles(MainForm& form);
