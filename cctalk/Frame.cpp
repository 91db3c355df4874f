#include "cctalk/Frame.h"

#include <algorithm>

#include "cctalk/Crc16.h"

namespace cctalk {

namespace {

ParsedFrame Read(std::span<const std::uint8_t> bytes, bool trySum8, bool tryCrc16) {
    ParsedFrame frame;
    const std::size_t n = bytes.size();
    if (n > 0) frame.destination = bytes[0];
    if (n > 1) {
        frame.length = bytes[1];
        frame.size = static_cast<std::size_t>(frame.length) + 5;
    }
    if (n > 2) frame.sourceOrCrcLow = bytes[2];
    if (n > 3) frame.header = bytes[3];
    if (n > 4) frame.data = bytes.subspan(4, std::min<std::size_t>(frame.length, n - 4));
    frame.whole = frame.size > 0 && n >= frame.size;
    if (!frame.whole) return frame;

    const std::size_t count = frame.size - 1;
    if (trySum8 && Checksum(bytes.data(), count) == bytes[count])
        frame.holds = ChecksumForm::Sum8;
    else if (tryCrc16 && FrameCrc16Holds(bytes.data(), count))
        frame.holds = ChecksumForm::Crc16;
    return frame;
}

}  // namespace

ParsedFrame ParseFrame(std::span<const std::uint8_t> bytes, ChecksumForm form) {
    return Read(bytes, form == ChecksumForm::Sum8, form == ChecksumForm::Crc16);
}

ParsedFrame ParseFrame(std::span<const std::uint8_t> bytes, EitherForm) {
    return Read(bytes, true, true);
}

void SealFrame(std::span<std::uint8_t> frame, ChecksumForm form) {
    if (frame.empty()) return;
    const std::size_t count = frame.size() - 1;
    if (form == ChecksumForm::Crc16) {
        // The CRC covers the frame as sent, so its low byte takes the source's place first.
        const std::uint16_t crc = FrameCrc16(frame.data(), count);
        if (count > 2) frame[2] = static_cast<std::uint8_t>(crc & 0xFF);
        frame[count] = static_cast<std::uint8_t>(crc >> 8);
    } else {
        frame[count] = Checksum(frame.data(), count);
    }
}

void SealFrame(TCcFrame& frame, ChecksumForm form) {
    const std::size_t count = std::min<std::size_t>(frame.Count, frame.Bytes.size() - 1);
    SealFrame(std::span<std::uint8_t>(frame.Bytes.data(), count + 1), form);
}

TCcFrame MakeRequest(std::uint8_t destination, std::uint8_t header, const std::uint8_t* data,
                     std::size_t count) {
    TCcFrame frame;
    frame.Bytes[0] = destination;
    frame.Bytes[1] = static_cast<std::uint8_t>(count);
    frame.Bytes[2] = kHostAddress;
    frame.Bytes[3] = header;
    for (std::size_t i = 0; i < count && 4 + i < frame.Bytes.size(); ++i) frame.Bytes[4 + i] = data[i];
    frame.Count = static_cast<std::uint16_t>(4 + count);
    return frame;
}

}  // namespace cctalk
