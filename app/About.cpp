#include "app/About.h"

#include <QAction>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>

QString AboutLine(const QString& versionText) {
    return QStringLiteral("ccTalk Workbench %1").arg(versionText);
}

void AddAboutMenu(QTabWidget& pages, const QString& versionText) {
    QTabBar* tabs = pages.tabBar();
    auto* about = new QAction(AboutLine(versionText), tabs);
    about->setObjectName(QStringLiteral("AboutAction"));
    QObject::connect(about, &QAction::triggered, tabs, [tabs, versionText] {
        QMessageBox::about(tabs->window(), QStringLiteral("ccTalk Workbench"),
                           QStringLiteral("<p><b>%1</b></p><p>A test and service tool for devices on a ccTalk "
                                          "bus, with the command-line program cctalk and the virtual bus "
                                          "cctalk-vbus.</p>")
                               .arg(AboutLine(versionText).toHtmlEscaped()));
    });
    tabs->addAction(about);
    tabs->setContextMenuPolicy(Qt::ActionsContextMenu);
}
