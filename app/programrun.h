#pragma once
// The program from its command line to its exit code: single instance, the
// display check, the controller, the event loop and the orderly end.

// Qt's own translations for the user's language (standard buttons); true
// when one was installed.
bool InstallQtTranslations();

int RunProgram(int argc, char** argv);
