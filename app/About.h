#pragma once

#include <QString>

class QTabWidget;

// The About line. The window's title is fixed, so the version sits in the context menu of the page
// tabs: "ccTalk Workbench 0.1 (git ...)", which opens a short About box.
QString AboutLine(const QString& versionText);
void AddAboutMenu(QTabWidget& pages, const QString& versionText);
