#include "widgets/IntConversion.h"

#include "widgets/ErrorReport.h"

bool TryStrToInt(const QString& text, std::int32_t& value) {
    const int length = static_cast<int>(text.size());
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == length) return false;
    std::int64_t magnitude = 0;
    for (; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > 2147483648LL) return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

QString InvalidIntegerText(const QString& text) {
    // A pasted megabyte would make the report's box take seconds to lay out and grow wider than
    // any screen; the start of the text is enough to find it.
    constexpr qsizetype kShown = 255;
    const QString shown = text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text;
    return QStringLiteral("'%1' is not a valid integer value").arg(shown);
}

std::int32_t StrToInt(const QString& text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) throw OperationError(InvalidIntegerText(text));
    return value;
}

std::uint8_t StrToByte(const QString& text) { return static_cast<std::uint8_t>(StrToInt(text) & 0xFF); }

std::uint16_t StrToWord(const QString& text) { return static_cast<std::uint16_t>(StrToInt(text) & 0xFFFF); }
