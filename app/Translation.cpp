#include "app/Translation.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>
#include <cstdlib>

const char* PageLanguage(const char* languageVariable) {
    // Only the first choice counts; "en", "en_GB" and "en_US.UTF-8" all ask for the source texts.
    const QString first = QString::fromLocal8Bit(languageVariable ? languageVariable : "").section(':', 0, 0);
    if (first == QLatin1String("en") || first.startsWith(QLatin1String("en_")) ||
        first.startsWith(QLatin1String("en.")))
        return "en";
    return "bs";
}

QTranslator* InstallPageTranslation(QCoreApplication& application) {
    const QString language = QLatin1String(PageLanguage(std::getenv("LANGUAGE")));
    if (language == QLatin1String("en")) return nullptr;
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/i18n/cctalk-workbench_%1.qm").arg(language)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
