#include "console/ManualFrameText.h"

#include <QStringList>

#include "widgets/ErrorReport.h"
#include "widgets/IntConversion.h"

namespace {

// The number of values the composition stores: one per comma, plus the last field when the text
// does not end with a comma.
int DataValueCount(const QString& data) {
    if (data.isEmpty()) return 0;
    return static_cast<int>(data.count(u',')) + (data.back() == u',' ? 0 : 1);
}

}  // namespace

QString TooManyDataValuesText(int count) {
    return QStringLiteral("%1 data values given; a frame holds at most %2")
        .arg(count)
        .arg(kManualFrameMaxData);
}

void ComposeManualFrame(cctalk::TCcFrame& slot, const QString& destination, const QString& header,
                        const QString& data) {
    const std::uint8_t destinationByte = StrToByte(destination);
    const std::uint8_t headerByte = StrToByte(header);
    const int values = DataValueCount(data);
    if (values > kManualFrameMaxData) throw OperationError(TooManyDataValuesText(values));

    slot.Bytes[0] = destinationByte;
    slot.Bytes[1] = 0;
    slot.Bytes[2] = cctalk::kHostAddress;
    slot.Bytes[3] = headerByte;
    slot.Count = 4;
    QString field;
    const qsizetype last = data.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = data[i];
        if (c != u',') field += c;
        if (c == u',' || i == last) {
            const std::size_t k = slot.Count;
            slot.Bytes[k] = StrToByte(field);
            slot.Count = static_cast<std::uint16_t>(k + 1);
            slot.Bytes[1] = static_cast<std::uint8_t>(slot.Count - 4);
            field.clear();
        }
    }
}

ManualFrameTexts ShowManualFrame(const cctalk::TCcFrame& slot) {
    ManualFrameTexts texts{QString::number(slot.Bytes[0]), QString::number(slot.Bytes[3]), QString()};
    QStringList values;
    const int n = std::min<int>(slot.Bytes[1], kManualFrameMaxData);
    for (int i = 0; i < n; ++i) values.append(QString::number(slot.Bytes[4 + i]));
    texts.data = values.join(u',');
    return texts;
}
