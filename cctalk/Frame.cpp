#include "cctalk/Frame.h"

namespace cctalk {

TCcFrame MakeRequest(std::uint8_t destination, std::uint8_t header, const std::uint8_t* data, std::size_t count) {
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
