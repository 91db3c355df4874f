#include "console/HelpTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "widgets/ErrorReport.h"

namespace {

const QString kHelpFileName = QStringLiteral("description.txt");

QString DecodeHelpText(const QByteArray& data) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(data);
}

}  // namespace

QStringList SplitHelpLines(const QByteArray& data) {
    const QString text = DecodeHelpText(data);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < size) lines.append(text.mid(start));
    return lines;
}

void BuildHelpTexts(const QStringList& lines, HelpTable& texts) {
    int expected = 255;
    bool afterZero = false;
    QStringList* open = nullptr;
    for (const QString& line : lines) {
        if (!afterZero && line == QStringLiteral("[%1]").arg(expected)) {
            texts[expected] = QStringList();
            open = &*texts[expected];
            if (expected > 0) {
                --expected;
            } else {
                afterZero = true;
            }
        } else if (open) {
            open->append(line);
        }
    }
}

QStringList HelpFileCandidates() {
    QStringList candidates{QDir::current().filePath(kHelpFileName)};
    if (QCoreApplication::instance())
        candidates.append(QDir(QCoreApplication::applicationDirPath()).filePath(kHelpFileName));
#ifdef WORKBENCH_DATA_DIR
    candidates.append(QDir(QStringLiteral(WORKBENCH_DATA_DIR)).filePath(kHelpFileName));
#endif
    return candidates;
}

QStringList ReadHelpFile(const QStringList& candidates) {
    for (const QString& path : candidates) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) return SplitHelpLines(file.readAll());
    }
    throw OperationError(FileOpenErrorText(kHelpFileName));
}

QString HelpTextOf(const HelpTable& texts, std::uint8_t header) {
    QString text;
    if (!texts[header]) return text;
    for (const QString& line : *texts[header]) text += line + u'\n';
    return text;
}
