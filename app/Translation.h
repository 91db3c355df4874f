#pragma once

class QCoreApplication;
class QTranslator;

// Pages "Promet" and "Uredjaji" speak the language of the five pages unless LANGUAGE asks for
// English first. Installs the translation, owned by application, and returns it (nullptr when the
// pages stay English). Call it before the window is built: the pages take their texts when made.
QTranslator* InstallPageTranslation(QCoreApplication& application);

// The language the pages are shown in for a LANGUAGE value (a colon-separated list): "en" or "bs".
const char* PageLanguage(const char* languageVariable);
