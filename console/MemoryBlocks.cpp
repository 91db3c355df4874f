#include "console/MemoryBlocks.h"

#include <QLineEdit>
#include <array>

#include "widgets/CcTalkPage.h"
#include "widgets/ValueListEditor.h"
#include "cctalk/Commands.h"
#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"
#include "console/ReplyTexts.h"
#include "console/StatusText.h"

using namespace cctalk;

namespace {

using BlockBuffer = std::array<std::uint8_t, kMemorySize>;

}  // namespace

BlockRange ParseBlockRange(const QString& from, const QString& to, int maxCount) {
    const int start = StrToWord(from);
    const int end = StrToWord(to);
    if (end < start)
        throw OperationError(
            QStringLiteral("Address range %1 to %2: \"do\" is below \"od\"").arg(start).arg(end));
    if (end >= kMemorySize)
        throw OperationError(QStringLiteral("Address range %1 to %2 goes beyond the last memory address %3")
                                 .arg(start)
                                 .arg(end)
                                 .arg(kMemorySize - 1));
    const int count = end - start + 1;
    if (count > maxCount)
        throw OperationError(
            QStringLiteral("Address range %1 to %2 holds %3 addresses; one block holds at most %4")
                .arg(start)
                .arg(end)
                .arg(count)
                .arg(maxCount));
    return {static_cast<std::uint16_t>(start), count};
}

void MemoryBlocks::ReadBlock(std::uint8_t address) {
    CcTalkPage& page = m_context.page;
    const BlockRange range = ParseBlockRange(page.MemCitOd->text(), page.MemCitDo->text(), kMaxReadBlock);
    BlockBuffer buffer{};
    const std::uint16_t status = CmdReadDataBlock(m_context.link, address, range.start,
                                                  static_cast<std::uint8_t>(range.count), buffer);
    page.Iz_Podatci->setText(StatusText(status));
    if (status != lsAck) return;
    for (int i = 0; i < range.count; ++i)
        page.ValueListEditor1->setValueOf(QString::number(range.start + i), QString::number(buffer[i]));
}

void MemoryBlocks::WriteBlock(std::uint8_t address) {
    CcTalkPage& page = m_context.page;
    const BlockRange range = ParseBlockRange(page.MemUpisOd->text(), page.MemUpisDo->text(), kMaxWriteBlock);
    BlockBuffer buffer{};
    // Every value is converted before anything is sent; a missing key meets the empty text.
    for (int i = 0; i < range.count; ++i)
        buffer[i] = StrToByte(page.ValueListEditor2->valueOf(QString::number(range.start + i)));
    const std::uint16_t status = CmdWriteDataBlock(m_context.link, address, range.start,
                                                   static_cast<std::uint8_t>(range.count), buffer);
    page.Iz_Podatci->setText(StatusText(status));
}

void MemoryBlocks::Availability(std::uint8_t address) {
    std::uint8_t readBlocks = 0, readBytes = 0, writeBlocks = 0, writeBytes = 0;
    const std::uint8_t type =
        CmdDataStorageAvailability(m_context.link, address, readBlocks, readBytes, writeBlocks, writeBytes);
    QLineEdit* result = m_context.page.Iz_Podatci;
    result->setText(AvailabilityText(result->text(), type, readBlocks, readBytes, writeBlocks, writeBytes));
}
