#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "console/CommandList.h"
#include "widgets/ErrorReport.h"
#include "console/HelpTexts.h"

namespace {

HelpTable Load(const QStringList& lines) {
    HelpTable texts;
    BuildHelpTexts(lines, texts);
    return texts;
}

int PresentCount(const HelpTable& texts) {
    int present = 0;
    for (const auto& text : texts) present += text.has_value();
    return present;
}

// "[255]" .. "[to]" in falling order, each with one line naming its number.
QStringList Sections(int to) {
    QStringList lines;
    for (int n = 255; n >= to; --n)
        lines << QStringLiteral("[%1]").arg(n) << QStringLiteral("help %1").arg(n);
    return lines;
}

}  // namespace

TEST(HelpTexts, SplitsAtCrLfLfAndCr) {
    EXPECT_EQ(SplitHelpLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitHelpLines("a\n\n  b \r\n"), (QStringList{"a", "", "  b "}));
    EXPECT_EQ(SplitHelpLines("a\r\rb"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitHelpLines(""), QStringList());
    EXPECT_EQ(SplitHelpLines("\xe8"), QStringList{QString(QChar(0xe8))});  // not UTF-8: byte for byte
    EXPECT_EQ(SplitHelpLines("\xef\xbb\xbf[255]\r\nx"), (QStringList{"[255]", "x"}));  // a byte-order mark is no text
}

TEST(HelpTexts, TwoSectionsAndCommentLines) {
    const QStringList file{"[255]", "Factory test", "[254]", "Poll the device"};
    for (const QStringList& lines : {file, QStringList{"comment", "[254]"} + file}) {
        const HelpTable texts = Load(lines);
        EXPECT_EQ(HelpTextOf(texts, 255), QStringLiteral("Factory test\n"));
        EXPECT_EQ(HelpTextOf(texts, 254), QStringLiteral("Poll the device\n"));
        EXPECT_EQ(PresentCount(texts), 2);
        EXPECT_EQ(HelpTextOf(texts, 253), QString());
    }
}

TEST(HelpTexts, OnlyTheExpectedHeaderOpensASection) {
    const HelpTable gap = Load({"[255]", "a", "[253]", "b", "[254]", "c", "[252]"});
    EXPECT_EQ(*gap[255], (QStringList{"a", "[253]", "b"}));
    EXPECT_EQ(*gap[254], (QStringList{"c", "[252]"}));
    EXPECT_EQ(PresentCount(gap), 2);

    const HelpTable odd = Load({"[255]", "[254] ", "[0254]", " [254]", "", "  x  ", "[254]"});
    EXPECT_EQ(*odd[255], (QStringList{"[254] ", "[0254]", " [254]", "", "  x  "}));
    EXPECT_TRUE(odd[254].has_value());
    EXPECT_TRUE(odd[254]->isEmpty());
    EXPECT_EQ(HelpTextOf(odd, 254), QString());

    EXPECT_EQ(PresentCount(Load({"no sections", "[254]", "[1]"})), 0);
    EXPECT_EQ(PresentCount(Load({})), 0);
}

TEST(HelpTexts, ThirtyOneNeedsEverySectionAboveIt) {
    const HelpTable full = Load(Sections(31));
    EXPECT_EQ(HelpTextOf(full, 31), QStringLiteral("help 31\n"));

    QStringList missing200 = Sections(31);
    missing200.removeAll(QStringLiteral("[200]"));
    const HelpTable gap = Load(missing200);
    EXPECT_FALSE(gap[31].has_value());
    EXPECT_FALSE(gap[200].has_value());
    // Everything after the gap piles into the section before it.
    EXPECT_TRUE(gap[201]->contains(QStringLiteral("[199]")));
    EXPECT_TRUE(gap[201]->contains(QStringLiteral("help 31")));
}

TEST(HelpTexts, SectionZeroTakesEverythingAfterIt) {
    const HelpTable texts = Load(Sections(0) + QStringList{"[0]", "[255]", "tail"});
    EXPECT_EQ(PresentCount(texts), 256);
    EXPECT_EQ(*texts[0], (QStringList{"help 0", "[0]", "[255]", "tail"}));
    EXPECT_EQ(*texts[255], QStringList{"help 255"});
}

TEST(HelpTexts, ReadsTheFirstCandidateThatExists) {
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    QFile file(QDir(second.path()).filePath(QStringLiteral("description.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[255]\r\nFactory test\r\n");
    file.close();
    const QStringList candidates{QDir(first.path()).filePath(QStringLiteral("description.txt")),
                                 file.fileName()};
    EXPECT_EQ(ReadHelpFile(candidates), (QStringList{"[255]", "Factory test"}));

    try {
        ReadHelpFile({candidates.first()});
        FAIL() << "a missing file must be reported";
    } catch (const OperationError& error) {
        EXPECT_EQ(error.message(), FileOpenErrorText(QStringLiteral("description.txt")));
    }
}

TEST(HelpTexts, CandidatesStartInTheCurrentDirectory) {
    const QStringList candidates = HelpFileCandidates();
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_EQ(candidates.first(), QDir::current().filePath(QStringLiteral("description.txt")));
    for (const QString& path : candidates) EXPECT_TRUE(path.endsWith(QStringLiteral("/description.txt")));
}

TEST(HelpTexts, ShippedFileGivesEveryListedCommandAHelp) {
    QFile file(QStringLiteral(WORKBENCH_HELP_FILE));
    if (!file.exists()) GTEST_SKIP() << "no help file in the source tree";
    const HelpTable texts = Load(ReadHelpFile({file.fileName()}));
    for (int n = 1; n <= 255; ++n) EXPECT_TRUE(texts[n].has_value()) << n;
    for (const QString& entry : CommandEntries())
        EXPECT_FALSE(HelpTextOf(texts, HeaderOfEntry(entry)).trimmed().isEmpty()) << entry.toStdString();
}
