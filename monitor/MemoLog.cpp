#include "monitor/MemoLog.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

MemoLog::MemoLog(QPlainTextEdit* memo) : m_memo(memo) {
    // The log only grows; an undo history of every byte would grow with it for nothing.
    m_memo->document()->setUndoRedoEnabled(false);
    // A whole day of a busy line would exhaust the machine; the oldest lines go first, each at
    // constant cost, and the full record is kept by a capture or "Save log as...".
    m_memo->setMaximumBlockCount(kMaxLines);
    setColour(MonitorText::Colour::Black);
}

bool MemoLog::atLineStart() const {
    // A text that is empty or ends in a line break leaves an empty last block (length counts the
    // block's separator only).
    return m_memo->document()->lastBlock().length() <= 1;
}

void MemoLog::write(const MonitorText& batch) {
    if (!batch.text().empty()) {
        QScrollBar* bar = m_memo->verticalScrollBar();
        const bool following = bar->value() == bar->maximum();
        QTextCursor end(m_memo->document());
        end.movePosition(QTextCursor::End);
        // One edit for the whole batch: the memo's oldest lines are then trimmed once per batch,
        // not once for every line in it (each trim makes the view count all its lines again).
        end.beginEditBlock();
        end.insertText(QString::fromLatin1(batch.text().data(), static_cast<qsizetype>(batch.text().size())));
        end.endEditBlock();
        if (following) bar->setValue(bar->maximum());
    }
    if (batch.colour()) setColour(*batch.colour());
}

void MemoLog::clear() {
    m_memo->clear();
}

void MemoLog::setColour(MonitorText::Colour colour) {
    const QColor text = colour == MonitorText::Colour::Red ? QColor(Qt::red) : QColor(Qt::black);
    if (m_memo->palette().color(QPalette::Text) != text) {
        QPalette palette = m_memo->palette();
        palette.setColor(QPalette::Text, text);
        m_memo->setPalette(palette);
    }
    // Published like the shapes' colours, for screen readers and outside test drivers.
    m_memo->setAccessibleDescription(colour == MonitorText::Colour::Red ? QStringLiteral("font red")
                                                                        : QStringLiteral("font black"));
}
