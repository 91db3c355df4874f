// Pages "Promet" and "Uredjaji" in the window's language by default and in English when LANGUAGE
// asks for it first; the five pages keep their texts either way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTranslator>
#include <cstdlib>

#include "app/Form1.h"
#include "app/Translation.h"
#include "devices/page/DevicesPage.h"
#include "serial/FakeLine.h"
#include "traffic/TrafficPage.h"

namespace {

// Only the first entry of the colon-separated list decides, and only its language part counts:
// en_GB:bs and en_US.UTF-8 give en, while bs:en stays bs. An unset or empty variable and a foreign
// first entry such as de_DE:en give bs, and eng shows that merely starting with en is not enough.
TEST(PageLanguage, EnglishOnlyWhenLanguageAsksForItFirst) {
    const struct {
        const char* variable;
        const char* language;
    } cases[] = {{nullptr, "bs"},       {"", "bs"},      {"en", "en"},       {"en_GB:bs", "en"},
                 {"en_US.UTF-8", "en"}, {"bs:en", "bs"}, {"de_DE:en", "bs"}, {"eng", "bs"}};
    for (const auto& c : cases)
        EXPECT_STREQ(PageLanguage(c.variable), c.language) << (c.variable ? c.variable : "(unset)");
}

// LANGUAGE and the installed translator belong to the whole process, so the destructor undoes both
// before the next test runs. The window is a local of each test body and is gone by then.
class PagesInLanguage : public ::testing::Test {
protected:
    ~PagesInLanguage() override {
        // Null when nothing was installed, as in the English run. Otherwise the fixture owns the
        // translator and takes it out of the application before deleting it.
        if (translator) QCoreApplication::removeTranslator(translator);
        delete translator;
        unsetenv("LANGUAGE");
    }
    // Builds the window with its two added pages after the translation for LANGUAGE is installed.
    std::unique_ptr<Form1> Window(const char* language) {
        if (language)
            setenv("LANGUAGE", language, 1);
        else
            unsetenv("LANGUAGE");
        // LANGUAGE has to be set by now, and the pages must be built afterwards to come up in the
        // chosen language.
        translator = InstallPageTranslation(*qApp);
        auto form = std::make_unique<Form1>(serial::FakeLineFactory(), [](const QString&) {});
        // Traffic before devices gives the tab indexes 5 and 6 that the tests use.
        form->addTrafficPage();
        form->addDevicesPage();
        return form;
    }
    static QString Title(TrafficPage& traffic, int column) {
        return traffic.Table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    // Needs a table that is already shown and laid out, since it measures real widths: all
    // sections together against the viewport, then each section against its own title.
    static void ExpectWhole(QTableView* table) {
        QHeaderView* titles = table->horizontalHeader();
        EXPECT_LE(titles->length(), table->viewport()->width()) << table->objectName().toStdString();
        const QFontMetrics metrics(titles->font());
        for (int c = 0; c < titles->count(); ++c) {
            const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(titles->sectionSize(c), metrics.horizontalAdvance(title)) << title.toStdString();
        }
    }

    QTranslator* translator = nullptr;
};

TEST_F(PagesInLanguage, ByDefaultTheAddedPagesSpeakTheWindowsLanguage) {
    auto form = Window(nullptr);
    ASSERT_NE(translator, nullptr);
    TrafficPage& traffic = *form->trafficPage();
    EXPECT_EQ(traffic.Pause->text(), "Pauza");
    EXPECT_EQ(traffic.Clear->text(), "Obrisi");
    EXPECT_EQ(Title(traffic, 1), "Vrijeme");
    EXPECT_EQ(Title(traffic, 8), "Odgovor na");
    // The tab captions and the five pages are the specified ones.
    EXPECT_EQ(form->pages()->tabText(5), "Promet");
    EXPECT_EQ(form->pages()->tabText(6), "Uredjaji");
    EXPECT_EQ(form->ccTalkPage().Naredi->text(), "Aktiviraj Naredbu");

    // The longer words still fit the opening size: every title whole, no column out of view.
    form->show();
    form->pages()->setCurrentIndex(5);
    // Delivers the pending show and layout events, so that the widths measured next are the final
    // ones.
    QCoreApplication::processEvents();
    ExpectWhole(traffic.Table);
    DevicesPage& devices = *form->devicesPage();
    form->pages()->setCurrentIndex(6);
    // Each panel is made current before measuring, and the table is looked up inside that panel
    // only.
    for (int panel : {1, 2}) {
        devices.Panels->setCurrentIndex(panel);
        QCoreApplication::processEvents();
        auto* table = devices.Panels->currentWidget()->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        ExpectWhole(table);
    }
}

TEST_F(PagesInLanguage, LanguageEnShowsEnglish) {
    auto form = Window("en");
    EXPECT_EQ(translator, nullptr);
    TrafficPage& traffic = *form->trafficPage();
    EXPECT_EQ(traffic.Pause->text(), "Pause");
    EXPECT_EQ(Title(traffic, 1), "Time");
    EXPECT_EQ(Title(traffic, 8), "Answers");
}

}  // namespace
