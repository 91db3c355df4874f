#include "console/HelpTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QStringList folders{QDir::currentPath()};
    if (QCoreApplication::instance()) {
        const QDir programDir(QCoreApplication::applicationDirPath());
        folders.append(programDir.path());
#ifdef WORKBENCH_DATA_FROM_BIN
        folders.append(programDir.filePath(QStringLiteral(WORKBENCH_DATA_FROM_BIN)));
#endif
    }
#ifdef WORKBENCH_DATA_DIR
    folders.append(QStringLiteral(WORKBENCH_DATA_DIR));
#endif
    QStringList candidates;
    for (const QString& folder : folders) {
        const QString path = QDir::cleanPath(QDir(folder).filePath(kHelpFileName));
        if (!candidates.contains(path)) candidates.append(path);
    }
    return candidates;
}

namespace {

enum class Outcome { Read, Missing, Refused };

// Reads one candidate without ever blocking: the type and size are checked before the file is
// opened, and again on the open descriptor in case the path changed in between.
Outcome ReadCandidate(const QString& path, qint64 limit, QByteArray& data, QString& reason) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Outcome::Missing;
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::Refused;
    }
    const auto check = [&](const struct stat& info) {
        if (!S_ISREG(info.st_mode)) {
            reason = QStringLiteral("Not a regular file");
            return false;
        }
        if (info.st_size > limit) {
            reason = QString::fromLocal8Bit(std::strerror(EFBIG));
            return false;
        }
        return true;
    };
    if (!check(st)) return Outcome::Refused;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::Refused;
    }
    bool ok = ::fstat(fd, &st) == 0 && check(st);
    data.clear();
    while (ok) {
        char buffer[16384];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
        } else if (got == 0) {
            break;
        } else if (data.size() + got > limit) {  // grew after the check
            reason = QString::fromLocal8Bit(std::strerror(EFBIG));
            ok = false;
        } else {
            data.append(buffer, got);
        }
    }
    ::close(fd);
    return ok ? Outcome::Read : Outcome::Refused;
}

}  // namespace

HelpFileRead ReadHelpFile(const QStringList& candidates, qint64 limit) {
    HelpFileRead result;
    for (const QString& path : candidates) {
        QByteArray data;
        QString reason;
        switch (ReadCandidate(path, limit, data, reason)) {
            case Outcome::Read:
                result.lines = SplitHelpLines(data);
                result.path = path;
                return result;
            case Outcome::Refused:
                result.refused.append(FileOpenErrorText(path, reason));
                break;
            case Outcome::Missing:
                break;
        }
    }
    return result;
}

QString HelpFileReport(const HelpFileRead& read) {
    if (!read.refused.isEmpty()) return read.refused.join(u'\n');
    if (!read.lines) return FileOpenErrorText(kHelpFileName);
    return {};
}

QString HelpTextOf(const HelpTable& texts, std::uint8_t header) {
    QString text;
    if (!texts[header]) return text;
    for (const QString& line : *texts[header]) text += line + u'\n';
    return text;
}
