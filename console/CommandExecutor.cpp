#include "console/CommandExecutor.h"

#include <QLineEdit>
#include <QListWidget>

#include "widgets/CcTalkPage.h"
#include "console/CommandList.h"
#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"
#include "console/ManualFrames.h"
#include "console/MemoryBlocks.h"
#include "console/ReplyActions.h"

void CommandExecutor::ExecuteCommand(std::uint8_t header) {
    RunReported(m_context.errors, [&] { run(header); });
}

std::uint8_t CommandExecutor::selectedHeader() const {
    QListWidget* list = m_context.page.ListBox1;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) throw OperationError(ListIndexErrorText(-1));
    return HeaderOfEntry(selected.first()->text());
}

void CommandExecutor::run(std::uint8_t header) {
    if (header == 0) header = selectedHeader();
    const std::uint8_t address = StrToByte(m_context.page.adresa->text());
    switch (header) {
        case 215:
            m_memory.ReadBlock(address);
            return;
        case 214:
            m_memory.WriteBlock(address);
            return;
        case 216:
            m_memory.Availability(address);
            return;
        case 100:
            m_frames.Send();
            return;
        default:
            break;
    }
    if (RunFixedTextAction(m_context, m_panels, header, address)) return;
    RunDecodingAction(m_context, m_panels, header, address);
}
