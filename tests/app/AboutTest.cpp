#include <QAction>
#include <QTabBar>
#include <QTabWidget>

#include "app/About.h"
#include "tests/app/WindowFixture.h"

namespace {

using About = WindowTest;

TEST_F(About, TheVersionIsInTheTabsContextMenuAndNotInTheTitle) {
    const QString title = form.windowTitle();
    AddAboutMenu(*form.pages(), QStringLiteral("0.1 (git 0123456789ab)"));
    QTabBar* tabs = form.pages()->tabBar();
    EXPECT_EQ(tabs->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(tabs->actions().size(), 1);
    EXPECT_EQ(tabs->actions().first()->text(), QStringLiteral("ccTalk Workbench 0.1 (git 0123456789ab)"));
    EXPECT_EQ(form.windowTitle(), title);
}

}  // namespace
