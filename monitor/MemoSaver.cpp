#include "monitor/MemoSaver.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>

MemoSaver::MemoSaver(QPlainTextEdit* memo) : m_memo(memo) {
    m_choose = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save log as..."), QString(),
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
    };
    m_report = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, QStringLiteral("Save log as..."), message);
    };
    m_memo->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_memo, &QWidget::customContextMenuRequested, m_memo, [this](const QPoint& at) {
        QMenu* menu = contextMenu();
        menu->exec(m_memo->mapToGlobal(at));
        delete menu;
    });
}

QMenu* MemoSaver::contextMenu() {
    QMenu* menu = m_memo->createStandardContextMenu();
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("Save log as..."));
    QObject::connect(save, &QAction::triggered, m_memo, [this] { saveLogAs(); });
    return menu;
}

bool MemoSaver::saveLogAs() {
    const QString path = m_choose(m_memo);
    if (path.isEmpty()) return false;
    QString error;
    if (WriteText(path, m_memo->toPlainText(), error)) return true;
    m_report(m_memo, error);
    return false;
}

bool MemoSaver::WriteText(const QString& path, const QString& text, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
