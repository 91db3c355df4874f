#include "console/CommandListPanel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "widgets/CcTalkPage.h"
#include "widgets/SharedState.h"
#include "console/CommandList.h"
#include "widgets/ErrorReport.h"
#include "console/HelpTexts.h"

CommandListPanel::CommandListPanel(ConsoleContext& context) : m_context(context) {
    QListWidget* list = context.page.ListBox1;
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown.append(list->item(i)->text());
    if (shown != CommandEntries()) {
        list->clear();
        list->addItems(CommandEntries());
    }
    context.page.ScrollBar1->setRange(2, 255);
}

void CommandListPanel::LoadHelpTexts() {
    SharedState& state = m_context.state;
    RunReported(m_context.errors, [&] { state.HelpFileLines = ReadHelpFile(HelpFileCandidates()); });
    BuildHelpTexts(state.HelpFileLines, state.HelpTexts);
}

void CommandListPanel::ListBox1Click() {
    const QList<QListWidgetItem*> selected = m_context.page.ListBox1->selectedItems();
    if (selected.isEmpty()) return;
    const QString entry = selected.first()->text();
    RunReported(m_context.errors, [&] {
        m_context.page.Opis->setPlainText(HelpTextOf(m_context.state.HelpTexts, HeaderOfEntry(entry)));
    });
}

void CommandListPanel::ScrollBar1Change() {
    m_context.page.adresa->setText(QString::number(m_context.page.ScrollBar1->value()));
}
