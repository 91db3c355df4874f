#include "console/ManualFrames.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "widgets/CcTalkPage.h"
#include "widgets/RadioGroup.h"
#include "widgets/SharedState.h"
#include "console/ManualFrameText.h"

void ManualFrames::Button27Click() {
    CcTalkPage& page = m_context.page;
    const int slot = page.RadioGroup1->itemIndex();
    if (slot < 0 || slot >= static_cast<int>(m_context.state.ManualFrames.size())) return;
    ComposeManualFrame(m_context.state.ManualFrames[slot], page.Edit7->text(), page.Edit8->text(),
                       page.CCR_podatci->toPlainText());
}

void ManualFrames::RadioGroup1Click() {
    CcTalkPage& page = m_context.page;
    const int slot = page.RadioGroup1->itemIndex();
    if (slot < 0 || slot >= static_cast<int>(m_context.state.ManualFrames.size())) return;
    const ManualFrameTexts texts = ShowManualFrame(m_context.state.ManualFrames[slot]);
    page.Edit7->setText(texts.destination);
    page.Edit8->setText(texts.header);
    page.CCR_podatci->setPlainText(texts.data);
}

void ManualFrames::Send() {
    const int slot = m_context.page.RadioGroup1->itemIndex();
    if (slot < 0 || slot >= static_cast<int>(m_context.state.ManualFrames.size())) return;
    cctalk::TCcFrame reply;
    cctalk::Transact(m_context.link, m_context.state.ManualFrames[slot], reply);
}
