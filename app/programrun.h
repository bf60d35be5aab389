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

// The language, the application's names, pictures, icon and Qt's own texts,
// once the Qt application object exists; anything that shows the program's
// windows (the program, the preview of its windows) starts with it.
void SetUpApplication();

int RunProgram(int argc, char** argv);
