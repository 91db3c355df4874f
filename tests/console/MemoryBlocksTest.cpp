#include "widgets/ValueListEditor.h"
#include "console/MemoryBlocks.h"
#include "tests/console/ConsolePageFixture.h"

namespace {

// A device memory answering reads (215) and writes (214) from its own bytes.
struct Memory {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(8192);
    Bytes operator()(const Bytes& frame) {
        const int start = frame[4] * 256 + frame[5];
        if (frame[3] == 215) {
            Bytes data;
            for (int i = 0; i < frame[6]; ++i) data.push_back(bytes[(start + i) % bytes.size()]);
            return DeviceReply(2, data);
        }
        for (std::size_t i = 6; i + 1 < frame.size(); ++i) bytes[(start + i - 6) % bytes.size()] = frame[i];
        return DeviceReply(2);
    }
};

}  // namespace

class MemoryPage : public ConsolePage {
protected:
    ValueListEditor* grid1() { return page().ValueListEditor1; }
    ValueListEditor* grid2() { return page().ValueListEditor2; }
    void SetRange(QLineEdit* from, QLineEdit* to, const char* o, const char* d) {
        from->setText(QString::fromLatin1(o));
        to->setText(QString::fromLatin1(d));
    }
};

TEST_F(MemoryPage, ReadFillsTheRangeOnly) {
    Memory memory;
    for (int a = 0; a < 300; ++a) memory.bytes[a] = static_cast<std::uint8_t>(a + 1);
    answer = std::ref(memory);
    Run(QStringLiteral("215 ReadDataBlock"));  // start-up range 0 to 127
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(DataOf(requests[0]), (Bytes{0, 0, 128}));
    EXPECT_EQ(result(), QStringLiteral("//  ACK"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("127")), QStringLiteral("128"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("128")), QStringLiteral("0"));
    EXPECT_EQ(grid2()->valueOf(QStringLiteral("5")), QStringLiteral("0"));

    SetRange(page().MemCitOd, page().MemCitDo, "258", "258");
    form->console().ExecuteCommand(215);
    EXPECT_EQ(DataOf(requests.back()), (Bytes{1, 2, 1}));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("258")), QStringLiteral("3"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("257")), QStringLiteral("0"));
    EXPECT_EQ(grid1()->rowCount(), 8192);
}

TEST_F(MemoryPage, FailedReadLeavesTheGrid) {
    grid1()->setValueOf(QStringLiteral("3"), QStringLiteral("77"));
    Run(QStringLiteral("215 ReadDataBlock"));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(result(), QStringLiteral("//  Time Out//  NevaljaAdresa"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("3")), QStringLiteral("77"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("4")), QStringLiteral("0"));
}

TEST_F(MemoryPage, DeletedKeyIsAddedAtTheEndOnRead) {
    Memory memory;
    memory.bytes[100] = 9;
    answer = std::ref(memory);
    grid1()->deleteRow(grid1()->findRow(QStringLiteral("100")));
    SetRange(page().MemCitOd, page().MemCitDo, "99", "101");
    Run(QStringLiteral("215 ReadDataBlock"));
    EXPECT_EQ(grid1()->rowCount(), 8192);
    EXPECT_EQ(grid1()->key(8191), QStringLiteral("100"));
    EXPECT_EQ(grid1()->value(8191), QStringLiteral("9"));
}

TEST_F(MemoryPage, WriteSendsTheLowBitsOfTheRows) {
    Memory memory;
    answer = std::ref(memory);
    grid2()->setValueOf(QStringLiteral("10"), QStringLiteral("1"));
    grid2()->setValueOf(QStringLiteral("11"), QStringLiteral("2"));
    grid2()->setValueOf(QStringLiteral("12"), QStringLiteral("300"));
    SetRange(page().MemUpisOd, page().MemUpisDo, "10", "12");
    Run(QStringLiteral("214 WriteDataBlock"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][1], 5);
    EXPECT_EQ(DataOf(requests[0]), (Bytes{0, 10, 1, 2, 44}));
    EXPECT_EQ(result(), QStringLiteral("//  ACK"));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("12")), QStringLiteral("0"));
    EXPECT_EQ(grid2()->valueOf(QStringLiteral("12")), QStringLiteral("300"));
}

TEST_F(MemoryPage, BlockLimitsAreOneTransaction) {
    Memory memory;
    for (int a = 0; a < 8192; ++a) memory.bytes[a] = static_cast<std::uint8_t>(a * 7);
    answer = std::ref(memory);
    SetRange(page().MemCitOd, page().MemCitDo, "7937", "8191");  // 255 addresses up to the last
    Run(QStringLiteral("215 ReadDataBlock"));
    EXPECT_EQ(DataOf(requests.back()), (Bytes{31, 1, 255}));
    EXPECT_EQ(grid1()->valueOf(QStringLiteral("8191")), QString::number(static_cast<std::uint8_t>(8191 * 7)));

    for (int a = 0; a < 253; ++a) grid2()->setValueOf(QString::number(a), QString::number(a));
    SetRange(page().MemUpisOd, page().MemUpisDo, "0", "252");
    Run(QStringLiteral("214 WriteDataBlock"));
    EXPECT_EQ(requests.back()[1], 255);
    EXPECT_EQ(requests.back().size(), 4u + 255 + 1);
    EXPECT_EQ(memory.bytes[252], 252);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MemoryPage, RangesOneBlockCannotCarryAreRefused) {
    const struct {
        const char* entry;
        const char* from;
        const char* to;
    } cases[] = {
        {"215 ReadDataBlock", "10", "9"},      {"215 ReadDataBlock", "0", "255"},
        {"215 ReadDataBlock", "8100", "8192"}, {"215 ReadDataBlock", "", "5"},
        {"215 ReadDataBlock", "1", "x"},       {"214 WriteDataBlock", "0", "253"},
        {"214 WriteDataBlock", "12", "10"},    {"214 WriteDataBlock", "8191", "8192"},
        {"214 WriteDataBlock", "0", ""},
    };
    Memory memory;
    answer = std::ref(memory);
    for (const auto& c : cases) {
        const bool read = QByteArray(c.entry).startsWith("215");
        SetRange(read ? page().MemCitOd : page().MemUpisOd, read ? page().MemCitDo : page().MemUpisDo, c.from,
                 c.to);
        const qsizetype reported = errors.size();
        Run(QString::fromLatin1(c.entry));
        EXPECT_EQ(errors.size(), reported + 1) << c.entry << " " << c.from << " " << c.to;
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(line->sent().empty());
    EXPECT_EQ(grid1()->rowCount(), 8192);
    EXPECT_EQ(ParseBlockRange(QStringLiteral("65636"), QStringLiteral("100"), 255).start,
              100);  // low 16 bits
}

TEST_F(MemoryPage, BadGridValueOrMissingKeyStopsTheWrite) {
    Memory memory;
    answer = std::ref(memory);
    SetRange(page().MemUpisOd, page().MemUpisDo, "20", "22");
    grid2()->setValueOf(QStringLiteral("21"), QStringLiteral("abc"));
    Run(QStringLiteral("214 WriteDataBlock"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("'abc' is not a valid integer value")});

    grid2()->setValueOf(QStringLiteral("21"), QStringLiteral("1"));
    grid2()->deleteRow(grid2()->findRow(QStringLiteral("22")));
    Run(QStringLiteral("214 WriteDataBlock"));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(grid2()->rowCount(), 8191);
    EXPECT_EQ(grid2()->findRow(QStringLiteral("22")), -1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(MemoryPage, AvailabilityLine) {
    AnswerWith({2, 8, 32, 8, 32});
    Run(QStringLiteral("216 Data Storage Availability"));
    EXPECT_EQ(result(), QStringLiteral("permanent limited use  read block8 byte32 erite block 8 byte32"));
    AnswerWith({9, 1, 2, 3, 4});
    Run(QStringLiteral("216 Data Storage Availability"));
    EXPECT_EQ(result(), QStringLiteral("permanent limited use  read block8 byte32 erite block 8 byte32"
                                       "  read block1 byte2 erite block 3 byte4"));
    answer = nullptr;
    Run(QStringLiteral("216 Data Storage Availability"));
    EXPECT_EQ(result(), QStringLiteral("volate lost on reset  read block0 byte0 erite block 0 byte0"));
}
