#pragma once
// Qt's own words in the user's language: the field's context menu and the message box's buttons
// come from Qt, which speaks only English unless its translations are loaded. The program's own
// texts (the form's words, the captions, the messages) stay as they are.

class QCoreApplication;

// Loads Qt's translations of its base module for the user's languages, where they are installed
// (Debian: qt6-translations-l10n); without them Qt speaks English, as before.
void loadQtTranslations(QCoreApplication &app);
