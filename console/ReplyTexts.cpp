#include "console/ReplyTexts.h"

#include <QLocale>

using namespace cctalk;

namespace {
QString N(std::uint64_t value) {
    return QString::number(value);
}
}  // namespace

QString TestReplyText(const TestBuffer& buffer) {
    QString text;
    for (int i = 1; i <= buffer[0]; ++i) text += QString::number(buffer[i]) + u' ';
    return text;
}

QString AddressListText(const AnswerBuffer& answer) {
    QString text;
    std::size_t i = 0;
    do {
        text += QStringLiteral(", ") + QString::number(answer[i]);
        ++i;
    } while (i < answer.size() && answer[i] != 0);
    return text;
}

QString FractionText(double value) {
    return FractionText(value, QLocale::system());
}

QString FractionText(double value, const QLocale& locale) {
    // Only the separator follows the system: the digits stay those of every other number on the
    // page, where a locale's own digits would turn "0.2" into a text nobody can compare.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    text.replace(u'.', locale.decimalPoint());
    return text;
}

QString PollingPriorityText(std::uint8_t units, std::uint8_t value) {
    const QString number = QString::number(value);
    switch (units) {
        case 0:
            return QStringLiteral("  special value");
        case 1:
            return FractionText(value / 1000.0) + QStringLiteral(" seconds");
        case 2:
            return FractionText(value / 100.0) + QStringLiteral(" seconds");
        case 3:
            return number + QStringLiteral(" seconds");
        case 4:
            return number + QStringLiteral(" minutes");
        case 5:
            return number + QStringLiteral(" hours");
        case 6:
            return number + QStringLiteral(" days");
        case 7:
            return number + QStringLiteral(" weeks");
        case 8:
            return number + QStringLiteral(" months");
        case 9:
            return number + QStringLiteral(" years");
        default:
            return number;
    }
}

std::optional<QString> StatusByteText(std::uint8_t status) {
    switch (status) {
        case 0:
            return QStringLiteral("OK");
        case 1:
            return QStringLiteral(" coin return mechanism activated");
        case 2:
            return QStringLiteral(" Coin On String Mechanism Activated");
        default:
            return std::nullopt;
    }
}

QString ByteListText(const TReplyData& reply) {
    const int length = reply[0];
    QString text;
    for (int i = 1;; ++i) {
        text += u' ' + QString::number(reply[i]);
        if (i + 1 > length || i + 1 > 128) break;
    }
    return text;
}

QString EventLineText(const EventBuffer& e) {
    return QStringLiteral("IN%1 %2 %3,%4 %5,%6 %7,%8 %9,%10 %11")
        .arg(N(e[0]), N(e[1]), N(e[2]), N(e[3]), N(e[4]), N(e[5]), N(e[6]), N(e[7]), N(e[8]))
        .arg(N(e[9]), N(e[10]));
}

QString LevelSensorText(std::uint8_t s) {
    QString text =
        (s & 0x01) ? QStringLiteral("L lev sen stat= Veci") : QStringLiteral("L lev sen stat= manji");
    text += (s & 0x10) ? QStringLiteral(" sup") : QStringLiteral(" notsup");
    text += (s & 0x02) ? QStringLiteral("  H lev sen stat= manji") : QStringLiteral("  H lev sen stat= veci");
    text += (s & 0x20) ? QStringLiteral(" sup") : QStringLiteral(" notsup");
    return text;
}

QString HopperLineText(std::uint8_t events, std::uint8_t remaining, std::uint8_t paid, std::uint8_t unpaid) {
    return QStringLiteral("Dogadjaja=%1  preostalo za isplatu%2 isplaceno%3 neisplaceno %4")
        .arg(N(events), N(remaining), N(paid), N(unpaid));
}

QString ButtonHexText(const ButtonId& id) {
    QString text;
    for (const std::uint8_t byte : id)
        text += QStringLiteral("%1 ").arg(int(byte), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

QString VersionText(std::uint32_t v) {
    return QStringLiteral("verzija:%1,%2.%3").arg(N(v >> 16), N((v >> 8) & 0xFF), N(v & 0xFF));
}

QString CountersText(const Counters& c) {
    return QStringLiteral("%1 %2 %3 %4").arg(N(c[0]), N(c[1]), N(c[2]), N(c[3]));
}

QString AvailabilityText(const QString& previous, std::uint8_t type, std::uint8_t readBlocks,
                         std::uint8_t readBytes, std::uint8_t writeBlocks, std::uint8_t writeBytes) {
    QString text = previous;
    switch (type) {
        case 0:
            text = QStringLiteral("volate lost on reset");
            break;
        case 1:
            text = QStringLiteral("volate lost on powe");
            break;
        case 2:
            text = QStringLiteral("permanent limited use");
            break;
        case 3:
            text = QStringLiteral("permanent unlimited use");
            break;
        default:
            break;
    }
    return text + QStringLiteral("  read block%1 byte%2 erite block %3 byte%4")
                      .arg(N(readBlocks), N(readBytes), N(writeBlocks), N(writeBytes));
}

QString InhibitStatusText(std::uint8_t mask1, std::uint8_t mask2) {
    return QStringLiteral("Inhibit status: %1 %2").arg(N(mask1), N(mask2));
}
