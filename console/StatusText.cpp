#include "console/StatusText.h"

#include "cctalk/Frame.h"

QString StatusText(std::uint16_t status) {
    using namespace cctalk;
    QString text;
    if (status == 0) text = QStringLiteral("OK");
    if (status & lsNotOk) text += QStringLiteral("//  NOT OK");
    if (status & lsBusy) text += QStringLiteral("//  Zauzet");
    if (status & lsNoEcho) text += QStringLiteral("//  Nema Eha -- neradi BUS");
    if (status & lsChecksum) text += QStringLiteral("//  CRC_NotOK");
    if (status & lsTimeout) text += QStringLiteral("//  Time Out");
    if (status == lsAck) text += QStringLiteral("//  ACK");
    if (status & lsNack) text += QStringLiteral("//  NACK");
    if (status & lsBadAddress) text += QStringLiteral("//  NevaljaAdresa");
    return text;
}

QString FieldOf(const QString& text, int n) {
    QString field;
    if (n <= 0) return field;
    int commas = 0;
    for (const QChar c : text) {
        if (c == u',') {
            if (++commas >= n) break;  // the field is complete; nothing later belongs to it
        } else if (commas == n - 1) {
            field += c;
        }
    }
    return field;
}
