#pragma once
// The program from its command line to its exit code: single instance, the
// display check, the controller, the event loop and the orderly end.

// Qt's own translations for the user's language (standard buttons); true
// when one was installed.
bool InstallQtTranslations();

// Falls back to English when the locale asks for Japanese but no installed
// font shows the Japanese texts; says so on the error output. Needs the Qt
// application object and comes before any text is shown.
void ChooseLanguageForFonts();

int RunProgram(int argc, char** argv);
