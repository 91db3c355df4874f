#pragma once

#include <cstdint>
#include <vector>

#include "cctalk/Frame.h"

namespace bench {

// A whole frame in the 8-bit form: destination, length, source, header, data, checksum.
inline std::vector<std::uint8_t> Frame(std::uint8_t dest, std::uint8_t src, std::uint8_t header,
                                       const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> f{dest, static_cast<std::uint8_t>(data.size()), src, header};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(cctalk::Checksum(f.data(), f.size()));
    return f;
}

}  // namespace bench
