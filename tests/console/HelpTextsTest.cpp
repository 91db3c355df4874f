#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A folder of help-file candidates, one per name.
class HelpFileCandidates : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString PathOf(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString Write(const QString& name, const QByteArray& content) const {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    // Reads on another thread, so a read that blocks fails the test instead of hanging it; a
    // writer that opens and closes the pipe then releases the reader.
    HelpFileRead ReadWithoutHanging(const QStringList& candidates, const QString& pipe) {
        auto read = std::async(std::launch::async, [&] { return ReadHelpFile(candidates); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocks on the pipe";
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
        }
        return read.get();
    }

    QTemporaryDir m_dir;
};

TEST_F(HelpFileCandidates, ReadsTheFirstThatExists) {
    const QString good = Write(QStringLiteral("second.txt"), "[255]\r\nFactory test\r\n");
    const HelpFileRead read = ReadHelpFile({PathOf(QStringLiteral("missing.txt")), good});
    ASSERT_TRUE(read.lines.has_value());
    EXPECT_EQ(*read.lines, (QStringList{"[255]", "Factory test"}));
    EXPECT_EQ(read.path, good);
    EXPECT_TRUE(read.refused.isEmpty());
    EXPECT_EQ(HelpFileReport(read), QString());
}

TEST_F(HelpFileCandidates, NoneAnywhereGivesTheMissingFileReport) {
    const HelpFileRead read = ReadHelpFile({PathOf(QStringLiteral("a.txt")), PathOf(QStringLiteral("b/c.txt"))});
    EXPECT_FALSE(read.lines.has_value());
    EXPECT_EQ(HelpFileReport(read), FileOpenErrorText(QStringLiteral("description.txt")));
    EXPECT_EQ(HelpFileReport(ReadHelpFile({})), FileOpenErrorText(QStringLiteral("description.txt")));
}

TEST_F(HelpFileCandidates, APipeIsRefusedWithoutWaitingAndTheNextIsRead) {
    const QString pipe = PathOf(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString good = Write(QStringLiteral("good.txt"), "[255]\nx\n");
    const HelpFileRead read = ReadWithoutHanging({pipe, good}, pipe);
    ASSERT_TRUE(read.lines.has_value());
    EXPECT_EQ(read.path, good);
    EXPECT_EQ(read.refused, QStringList{FileOpenErrorText(pipe, QStringLiteral("Not a regular file"))});
    EXPECT_EQ(HelpFileReport(read), read.refused.first());
}

TEST_F(HelpFileCandidates, DevicesAndFoldersAreRefused) {
    // A link to an endless device would otherwise be read until the memory runs out.
    const QString zero = PathOf(QStringLiteral("zero.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString folder = PathOf(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const HelpFileRead read = ReadHelpFile({zero, folder});
    EXPECT_FALSE(read.lines.has_value());
    const QString notRegular = QStringLiteral("Not a regular file");
    EXPECT_EQ(read.refused, (QStringList{FileOpenErrorText(zero, notRegular), FileOpenErrorText(folder, notRegular)}));
    // Both in the one report.
    EXPECT_EQ(HelpFileReport(read), read.refused.join(u'\n'));
}

TEST_F(HelpFileCandidates, AFileAboveTheLimitIsRefusedOneAtItIsRead) {
    const QString big = Write(QStringLiteral("big.txt"), QByteArray(17, 'x'));
    const QString limit = Write(QStringLiteral("limit.txt"), QByteArray(16, 'y'));
    const HelpFileRead read = ReadHelpFile({big, limit}, 16);
    ASSERT_TRUE(read.lines.has_value());
    EXPECT_EQ(*read.lines, QStringList{QString(16, u'y')});
    EXPECT_EQ(read.refused, QStringList{FileOpenErrorText(big, QStringLiteral("File too large"))});

    // The default limit: a sparse file of one byte more costs no disk.
    QFile huge(PathOf(QStringLiteral("huge.txt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(kHelpFileLimit + 1));
    huge.close();
    EXPECT_EQ(ReadHelpFile({huge.fileName()}).refused,
              QStringList{FileOpenErrorText(huge.fileName(), QStringLiteral("File too large"))});
}

TEST_F(HelpFileCandidates, AFileWeMayNotReadIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const QString locked = Write(QStringLiteral("locked.txt"), "[255]\n");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    EXPECT_EQ(ReadHelpFile({locked}).refused,
              QStringList{FileOpenErrorText(locked, QStringLiteral("Permission denied"))});
}

TEST(HelpTexts, CandidatesStartInTheCurrentDirectoryAndIncludeTheInstalledPlaces) {
    int argc = 1;
    char name[] = "console_text_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);  // the program's folder is known only with one
    // From a folder of its own: started in the program's folder, the two first places are one.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    const QStringList candidates = HelpFileCandidates();
    QDir::setCurrent(previous);
    ASSERT_GE(candidates.size(), 3);
    EXPECT_EQ(candidates.first(), QDir(elsewhere.path()).filePath(QStringLiteral("description.txt")));
    const QDir programDir(QCoreApplication::applicationDirPath());
    EXPECT_EQ(candidates.at(1), programDir.filePath(QStringLiteral("description.txt")));
    // A relocated install: bin/../share/cctalk-workbench beside the program, then the configured place.
    EXPECT_TRUE(candidates.contains(
        QDir::cleanPath(programDir.filePath(QStringLiteral(WORKBENCH_DATA_FROM_BIN "/description.txt")))));
    EXPECT_EQ(QStringLiteral(WORKBENCH_DATA_FROM_BIN), QStringLiteral("../share/cctalk-workbench"));
    EXPECT_EQ(candidates.last(), QStringLiteral(WORKBENCH_DATA_DIR "/description.txt"));
    QStringList unique = candidates;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(HelpTexts, ShippedFileGivesEveryListedCommandAHelp) {
    QFile file(QStringLiteral(WORKBENCH_HELP_FILE));
    if (!file.exists()) GTEST_SKIP() << "no help file in the source tree";
    const HelpFileRead read = ReadHelpFile({file.fileName()});
    ASSERT_TRUE(read.lines.has_value());
    const HelpTable texts = Load(*read.lines);
    for (int n = 1; n <= 255; ++n) EXPECT_TRUE(texts[n].has_value()) << n;
    for (const QString& entry : CommandEntries())
        EXPECT_FALSE(HelpTextOf(texts, HeaderOfEntry(entry)).trimmed().isEmpty()) << entry.toStdString();
}
