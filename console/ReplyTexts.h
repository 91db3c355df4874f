#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "cctalk/Commands.h"

// The texts that the console builds from decoded replies. All numbers are decimal unless said.

// Header 255: the reply's data bytes, each followed by one blank ("1 2 3 ").
QString TestReplyText(const cctalk::TestBuffer& buffer);
// Headers 253 and 252: ", " before each address; the first byte always, then up to the first 0.
QString AddressListText(const cctalk::AnswerBuffer& answer);
// Header 249 on success.
QString PollingPriorityText(std::uint8_t units, std::uint8_t value);
inline const QString kPollingPriorityError = QStringLiteral("Request Polling    error");
// A fraction in the shortest general form with the system's decimal separator (the locale's
// separator in the second form); the digits are always 0 to 9.
QString FractionText(double value);
QString FractionText(double value, const QLocale& locale);
// Header 248 on success: the text of a known status byte, nothing for any other.
std::optional<QString> StatusByteText(std::uint8_t status);
// Headers 237, 236, 191: a blank before each data byte; the first always, at most 128.
QString ByteListText(const cctalk::TReplyData& reply);
// Headers 229 and 159 on success.
QString EventLineText(const cctalk::EventBuffer& events);
// Header 217.
QString LevelSensorText(std::uint8_t status);
// Header 166 on success.
QString HopperLineText(std::uint8_t events, std::uint8_t remaining, std::uint8_t paid, std::uint8_t unpaid);
// Header 20 on success: each byte as two upper-case hex digits and a blank.
QString ButtonHexText(const cctalk::ButtonId& id);
// Header 4.
QString VersionText(std::uint32_t version);
// Header 31 on success: the four counters separated by one blank.
QString CountersText(const cctalk::Counters& counters);
// Header 216: the memory type's words replace the previous text (an unknown type keeps it), then
// the block sizes follow.
QString AvailabilityText(const QString& previous, std::uint8_t type, std::uint8_t readBlocks,
                         std::uint8_t readBytes, std::uint8_t writeBlocks, std::uint8_t writeBytes);
// Header 230 on success.
QString InhibitStatusText(std::uint8_t mask1, std::uint8_t mask2);
