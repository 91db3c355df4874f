#include "vbus/Replay.h"

#include <fstream>
#include <unordered_map>

#include "capture/Capture.h"
#include "capture/TrafficDecoder.h"

namespace vbus {

namespace {

// The decoder's records as the table needs them: whole requests in order, and each reply or bare
// address byte with the index of the request it belongs to.
class Collector {
public:
    void take(std::vector<cctalk::DecodedFrame>& frames) {
        for (auto& f : frames) {
            switch (f.kind) {
                case cctalk::FrameKind::Request:
                    if (f.checksum == cctalk::ChecksumVerdict::Ok ||
                        f.checksum == cctalk::ChecksumVerdict::Crc16) {
                        m_position[f.index] = requests.size();
                        requests.push_back({std::move(f.bytes), {}, false});
                    }
                    break;
                case cctalk::FrameKind::Reply:
                case cctalk::FrameKind::AddressAnswer:
                    if (f.requestIndex && f.latencyMs) {
                        const auto it = m_position.find(*f.requestIndex);
                        if (it == m_position.end()) break;
                        requests[it->second].answers.push_back(
                            Emission{*f.latencyMs, std::move(f.bytes), "replay"});
                        requests[it->second].decided = true;
                        ++replies;
                    }
                    break;
                case cctalk::FrameKind::Unanswered:
                    if (f.requestIndex) {
                        const auto it = m_position.find(*f.requestIndex);
                        if (it != m_position.end()) requests[it->second].decided = true;
                    }
                    break;
                default:
                    break;
            }
        }
        frames.clear();
    }

    struct Request {
        Bytes bytes;
        std::vector<Emission> answers;
        bool decided;  // answered, or its reply window passed; a request cut off by the capture's end is not
    };
    std::vector<Request> requests;
    std::size_t replies = 0;

private:
    std::unordered_map<std::uint64_t, std::size_t> m_position;
};

}  // namespace

std::optional<ReplayTable> ReplayTable::FromCapture(std::istream& in, std::string& error) {
    cctalk::CaptureReader reader(in);
    cctalk::TrafficDecoder decoder;
    std::vector<cctalk::DecodedFrame> frames;
    Collector collector;
    std::vector<std::uint8_t> bytes;
    double ms = 0;
    while (reader.next(ms, bytes)) {
        decoder.feed(ms, bytes.data(), bytes.size(), frames);
        collector.take(frames);
    }
    if (!reader.error().empty()) {
        error = reader.error();
        return std::nullopt;
    }
    decoder.finish(reader.endMs(), frames);
    collector.take(frames);
    if (collector.replies == 0) {
        error =
            "the capture holds no replies, so there is nothing to play (was it recorded with the devices "
            "on the line?)";
        return std::nullopt;
    }
    ReplayTable table;
    for (auto& r : collector.requests) {
        // An address poll's bare bytes arrive after its window was decided; a request with no verdict
        // at the end of the capture says nothing about how its device answers.
        if (!r.decided) continue;
        table.m_table[r.bytes].occurrences.push_back(std::move(r.answers));
    }
    return table;
}

std::vector<Emission> ReplayTable::answer(std::span<const std::uint8_t> frame) {
    const auto it = m_table.find(Bytes(frame.begin(), frame.end()));
    if (it == m_table.end()) {
        ++m_unknown;
        return {};
    }
    Entry& entry = it->second;
    const std::size_t n = entry.occurrences.size();
    const std::size_t pick = m_loop ? entry.asked % n : std::min(entry.asked, n - 1);
    ++entry.asked;
    ++m_answered;
    return entry.occurrences[pick];
}

std::string ReplayTable::summary() const {
    return "replay: " + std::to_string(m_answered) + " requests played from the capture, " +
           std::to_string(m_unknown) + " unknown requests left unanswered";
}

std::shared_ptr<ReplayTable> StartReplay(const std::string& path, bool loop, Bus& bus, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    auto table = ReplayTable::FromCapture(in, error);
    if (!table) {
        error = path + ": " + error;
        return nullptr;
    }
    auto shared = std::make_shared<ReplayTable>(std::move(*table));
    shared->setLoop(loop);
    bus.setResponder([shared](std::span<const std::uint8_t> frame, double) { return shared->answer(frame); });
    return shared;
}

}  // namespace vbus
