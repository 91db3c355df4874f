// The event book and the device reply decoders on arbitrary replies. The book never loses count:
// on a well-formed reply the events it reports, the ones it lost and the pairs it ignored add up to
// the counter's distance; a short reply leaves its baseline alone. The decoders take any reply data
// a device might send, through the fake line, without reading past it.
#include <bit>
#include <string>

#include "devices/BillValidator.h"
#include "devices/CoinAcceptor.h"
#include "devices/DeviceNames.h"
#include "devices/Hopper.h"
#include "fuzz/FuzzCheck.h"
#include "serial/FakeLine.h"

namespace {

using devices::PollResult;

void CheckPoll(devices::EventBook& book, const std::vector<std::uint8_t>& reply) {
    const auto before = book.last();
    const PollResult r = book.take(reply);
    FUZZ_CHECK(r.events.size() <= static_cast<std::size_t>(devices::kBufferedEvents));
    FUZZ_CHECK(r.lost >= 0 && r.ignored >= 0);
    if (reply.size() < devices::kEventReplyLength) {
        FUZZ_CHECK(r.malformed && r.events.empty() && book.last() == before);
        return;
    }
    FUZZ_CHECK(book.last() == reply[0]);
    if (!before) {
        FUZZ_CHECK(r.baseline && r.events.empty() && !r.reset);
        return;
    }
    const int distance = devices::CounterDistance(*before, reply[0]);
    if (r.reset || distance == 0) {
        FUZZ_CHECK(r.events.empty() && r.lost == 0 && r.reset == (reply[0] == 0 && *before != 0));
        return;
    }
    if (r.malformed && r.events.empty() && r.lost == 0 && r.ignored == 0)
        FUZZ_CHECK(reply[0] < *before && distance > 127);  // went back: nothing can be counted
    else
        FUZZ_CHECK(static_cast<int>(r.events.size()) + r.lost + r.ignored == distance);
    // Oldest first, each counter one past the one before it (over the wrap from 255 to 1) unless
    // an ignored pair sat between them.
    for (std::size_t i = 1; i < r.events.size(); ++i) {
        const int step = devices::CounterDistance(r.events[i - 1].counter, r.events[i].counter);
        FUZZ_CHECK(r.events[i].counter != 0 && step >= 1 && (r.ignored > 0 || step == 1));
    }
    for (const auto& e : r.events) {
        FUZZ_CHECK(e.channel <= devices::kHighestChannel);
        if (e.channel == 0) FUZZ_CHECK(!e.name.empty());
    }
}

void CheckIds(const std::string& text) {
    for (const auto& id : {devices::ParseCoinId(text), devices::ParseBillId(text)}) {
        FUZZ_CHECK(id.text == text);
        if (id.value) FUZZ_CHECK(id.programmed && *id.value >= 0);
        if (!id.programmed) FUZZ_CHECK(!id.value && id.country.empty());
    }
}

// One question to a device whose answer is the given data, whatever was asked.
void CheckDecoders(std::uint8_t which, const std::vector<std::uint8_t>& data) {
    serial::Sio sio(serial::FakeLineFactory());
    if (sio.SioReset(0, 1024, 1024) != 0) return;
    auto* line = static_cast<serial::FakeLine*>(sio.line(0));
    line->setFramePeer([&data](const std::vector<std::uint8_t>&) {
        std::vector<std::uint8_t> reply{1, static_cast<std::uint8_t>(data.size()), 2, 0};
        reply.insert(reply.end(), data.begin(), data.end());
        reply.push_back(cctalk::Checksum(reply.data(), reply.size()));
        return reply;
    });
    std::uint8_t port = 0;
    cctalk::Link link{sio, port};
    devices::CoinAcceptor coins(link, 2);
    devices::BillValidator bills(link, 2);
    devices::Hopper hopper(link, 2);
    switch (which % 12) {
        case 0: {
            const auto r = coins.selfCheck();
            if (r.ok()) FUZZ_CHECK(!r.value.name.empty() && r.value.code == data.at(0));
            break;
        }
        case 1: {
            const auto r = coins.pollingPriority();
            if (r.ok() && r.value.intervalMs) FUZZ_CHECK(*r.value.intervalMs > 0);
            break;
        }
        case 2:
            coins.inhibits();
            break;
        case 3:
            coins.coinId(1);
            break;
        case 4:
            bills.billId(1);
            break;
        case 5: {
            const auto r = bills.route(devices::RouteAction::Accept);
            if (r.ok() && data.empty()) FUZZ_CHECK(r.routed());
            break;
        }
        case 6:
            bills.operatingMode();
            break;
        case 7:
            hopper.status();
            break;
        case 8:
            hopper.dispenseCount();
            break;
        case 9: {
            const auto r = hopper.testHopper();
            if (r.ok()) {
                std::size_t bits = 0;
                for (const std::uint8_t b : data) bits += std::popcount(b);
                FUZZ_CHECK(r.value.names.size() == bits);
            }
            break;
        }
        case 10:
            hopper.coin();
            break;
        case 11: {
            coins.poll();
            const auto r = coins.poll();
            if (r.ok()) FUZZ_CHECK(r.events.empty() && !r.reset && r.lost == 0);  // the same reply twice
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool bills = input.ConsumeBool();
    devices::EventBook book(bills ? devices::EventSource::Bills : devices::EventSource::Coins);
    const int replies = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < replies && input.remaining_bytes() > 0; ++i) {
        // Mostly whole buffers, now and then a short or long one.
        const std::size_t length = input.ConsumeProbability<float>() < 0.8f
                                       ? devices::kEventReplyLength
                                       : input.ConsumeIntegralInRange(0, 14);
        CheckPoll(book, input.ConsumeBytes<std::uint8_t>(length));
    }
    CheckIds(input.ConsumeRandomLengthString(10));
    FUZZ_CHECK(!devices::CoinErrorName(input.ConsumeIntegral<std::uint8_t>()).empty());
    FUZZ_CHECK(!devices::FaultName(input.ConsumeIntegral<std::uint8_t>()).empty());
    const std::uint8_t which = input.ConsumeIntegral<std::uint8_t>();
    CheckDecoders(which, input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 20)));
    return 0;
}
