#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "widgets/ErrorReport.h"
#include "console/ManualFrameText.h"

using cctalk::TCcFrame;

namespace {

std::vector<int> FrameBytes(const TCcFrame& frame) {
    return std::vector<int>(frame.Bytes.begin(), frame.Bytes.begin() + frame.Count);
}

TCcFrame Composed(const QString& destination, const QString& header, const QString& data) {
    TCcFrame slot;
    ComposeManualFrame(slot, destination, header, data);
    return slot;
}

}  // namespace

TEST(ManualFrameText, CommaRule) {
    const struct {
        QString data;
        std::vector<int> bytes;
    } cases[] = {
        {QString(), {2, 0, 1, 254}},
        {QStringLiteral("1,2,3"), {2, 3, 1, 254, 1, 2, 3}},
        {QStringLiteral("1,2,3,"), {2, 3, 1, 254, 1, 2, 3}},
        {QStringLiteral("300,1"), {2, 2, 1, 254, 44, 1}},
        {QStringLiteral("-1"), {2, 1, 1, 254, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameBytes(Composed(QStringLiteral("2"), QStringLiteral("254"), c.data)), c.bytes)
            << c.data.toStdString();
}

TEST(ManualFrameText, ShownAndStoredAgainKeepsTheBytes) {
    const TCcFrame slot = Composed(QStringLiteral("40"), QStringLiteral("214"), QStringLiteral("0,16,300,7"));
    const ManualFrameTexts texts = ShowManualFrame(slot);
    EXPECT_EQ(texts.destination, QStringLiteral("40"));
    EXPECT_EQ(texts.header, QStringLiteral("214"));
    EXPECT_EQ(texts.data, QStringLiteral("0,16,44,7"));
    const TCcFrame again = Composed(texts.destination, texts.header, texts.data);
    EXPECT_EQ(FrameBytes(again), FrameBytes(slot));

    const ManualFrameTexts empty = ShowManualFrame(TCcFrame{});
    EXPECT_EQ(empty.destination, QStringLiteral("0"));
    EXPECT_EQ(empty.header, QStringLiteral("0"));
    EXPECT_EQ(empty.data, QString());
}

TEST(ManualFrameText, RejectedTexts) {
    const TCcFrame before = Composed(QStringLiteral("3"), QStringLiteral("100"), QStringLiteral("9,9,9"));

    // A rejected destination or header: the slot stays as it was.
    for (const auto& [destination, header] : {std::pair{"adresa", "254"}, std::pair{"2", "komanda"}}) {
        TCcFrame slot = before;
        EXPECT_THROW(ComposeManualFrame(slot, QString::fromLatin1(destination), QString::fromLatin1(header),
                                        QStringLiteral("1")),
                     OperationError);
        EXPECT_EQ(FrameBytes(slot), FrameBytes(before));
    }

    // A rejected data field keeps the bytes before it, and the frame still describes itself.
    const struct {
        QString data;
        std::vector<int> kept;
    } cases[] = {
        {QStringLiteral("1,,2"), {2, 1, 1, 254, 1}},
        {QStringLiteral("1,2\n3"), {2, 1, 1, 254, 1}},
        {QStringLiteral("CCR_podatci"), {2, 0, 1, 254}},
        {QStringLiteral(","), {2, 0, 1, 254}},
    };
    for (const auto& c : cases) {
        TCcFrame slot = before;
        EXPECT_THROW(ComposeManualFrame(slot, QStringLiteral("2"), QStringLiteral("254"), c.data),
                     OperationError);
        EXPECT_EQ(FrameBytes(slot), c.kept) << c.data.toStdString();
        EXPECT_EQ(slot.Bytes[1] + 4, slot.Count);
    }
}

TEST(ManualFrameText, AtMost251DataValues) {
    QStringList values;
    for (int i = 0; i < 251; ++i) values << QString::number(i);
    const TCcFrame full = Composed(QStringLiteral("2"), QStringLiteral("1"), values.join(u','));
    EXPECT_EQ(full.Count, 255);
    EXPECT_EQ(full.Bytes[1], 251);
    EXPECT_EQ(full.Bytes[254], 250);

    TCcFrame slot = full;
    values << QStringLiteral("1");
    EXPECT_THROW(ComposeManualFrame(slot, QStringLiteral("9"), QStringLiteral("9"), values.join(u',')),
                 OperationError);
    EXPECT_EQ(FrameBytes(slot), FrameBytes(full));
    // A trailing comma does not count as a value.
    values.removeLast();
    EXPECT_NO_THROW(
        ComposeManualFrame(slot, QStringLiteral("9"), QStringLiteral("9"), values.join(u',') + u','));
}
