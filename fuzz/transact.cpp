// Transact on the fake line, with whatever bytes the line returns after the request: echo on or off,
// replies cut, babbling, slow or wrong. The record it returns always describes itself, and it sends
// exactly the request and its checksum.
#include "cctalk/Transact.h"

#include <algorithm>
#include <numeric>

#include "fuzz/FuzzCheck.h"
#include "serial/FakeLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    serial::Sio sio(serial::FakeLineFactory());
    if (sio.SioReset(0, 1024, 1024) != 0) return 0;
    auto* line = static_cast<serial::FakeLine*>(sio.line(0));

    const std::uint8_t destination = input.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t header = input.ConsumeBool()
                                    ? input.PickValueInArray<std::uint8_t>({252, 253, 254, 0, 5, 6})
                                    : input.ConsumeIntegral<std::uint8_t>();
    const auto payload = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 255));
    cctalk::TCcFrame request = cctalk::MakeRequest(destination, header, payload.data(), payload.size());
    // Now and then a count no caller should give, which Transact must cut to its area.
    if (input.ConsumeProbability<float>() < 0.05f) request.Count = input.ConsumeIntegral<std::uint16_t>();
    const std::uint16_t sentCount = std::min<std::uint16_t>(request.Count, 261);

    line->setEcho(input.ConsumeProbability<float>() > 0.1f);
    if (input.ConsumeProbability<float>() < 0.1f)
        line->corruptEchoAt(input.ConsumeIntegralInRange<std::size_t>(0, 300));

    // What the line says once the request's last byte is out: chunks of bytes with their delays.
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        double delayMs, gapMs;
    };
    std::vector<Chunk> chunks;
    std::size_t delivered = 0;
    while (input.remaining_bytes() > 0 && chunks.size() < 16) {
        Chunk c;
        c.delayMs = input.ConsumeFloatingPointInRange(0.0, 1200.0);
        c.gapMs = input.ConsumeBool() ? 0.0 : input.ConsumeFloatingPointInRange(0.0, 120.0);
        if (input.ConsumeBool()) {
            // A well-formed reply to the host, so that the success paths are reached too.
            const auto data = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 255));
            cctalk::TCcFrame reply =
                cctalk::MakeRequest(1, input.ConsumeIntegral<std::uint8_t>(), data.data(), data.size());
            reply.Bytes[2] = destination;
            c.bytes.assign(reply.Bytes.begin(), reply.Bytes.begin() + reply.Count);
            c.bytes.push_back(cctalk::Checksum(c.bytes.data(), c.bytes.size()));
        } else {
            c.bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 600));
        }
        delivered += c.bytes.size();
        chunks.push_back(std::move(c));
    }
    std::size_t written = 0;
    line->setBytePeer([&](serial::FakeLine& l, std::uint8_t) {
        if (++written != sentCount + 1u) return;
        for (const Chunk& c : chunks) l.deliver(c.bytes, c.delayMs, c.gapMs);
    });

    const std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    cctalk::TCcFrame reply;
    reply.Bytes.fill(0xAA);
    cctalk::Transact(link, request, reply);

    // Sent: the request (cut to the area) and the checksum that makes it add up to zero.
    const auto& sent = line->sent();
    if (sentCount == 0) {
        FUZZ_CHECK(sent.empty() && reply.Count == 0 && reply.Status == 0);
        return 0;
    }
    FUZZ_CHECK(sent.size() == sentCount + 1u);
    FUZZ_CHECK(std::equal(sent.begin(), sent.end() - 1, request.Bytes.begin()));
    FUZZ_CHECK(std::accumulate(sent.begin(), sent.end(), 0u) % 256 == 0);

    const std::uint16_t failed = cctalk::lsNoEcho | cctalk::lsChecksum | cctalk::lsTimeout;
    FUZZ_CHECK((reply.Status & ~0xFEu) == 0);
    FUZZ_CHECK(reply.Count <= 261);
    if (reply.Status & failed) FUZZ_CHECK(reply.Count == 0);
    const bool collecting = header == 252 || header == 253;
    if (collecting) {
        // Bare answers fill at most 256 positions; past them and past the echo of a request that
        // long, the area stays clear.
        for (std::size_t i = std::max<std::size_t>(256, sentCount + 1u); i < reply.Bytes.size(); ++i)
            FUZZ_CHECK(reply.Bytes[i] == 0);
        FUZZ_CHECK((reply.Status & ~failed) == 0);
    } else if (reply.Count > 0) {
        // A framed reply: its length byte gives its count, and it adds up to zero with its checksum.
        FUZZ_CHECK(reply.Count == reply.Bytes[1] + 4u);
        const unsigned sum = std::accumulate(reply.Bytes.begin(), reply.Bytes.begin() + reply.Count + 1, 0u);
        FUZZ_CHECK(sum % 256 == 0);
        FUZZ_CHECK(((reply.Status & cctalk::lsAck) != 0) == (reply.Bytes[3] == cctalk::kHeaderAck));
    }
    // Nothing is read that the line did not have: the echo and the bytes delivered.
    FUZZ_CHECK(line->pendingRx() <= delivered + sent.size());
    return 0;
}
