// What the packet cipher adds to an exchange with an encrypted device, against the time the bytes
// take on the wire at 9600 baud (ten bits a byte). The goal: a simple poll to an encrypted device
// within 1.02 times the wire time of the same poll in clear, so cipher_per_wire_9600 (the time
// the cipher adds over the wire time) must stay below 0.02. Google Benchmark prints these ratios
// with SI prefixes: "19.2us" there reads 19.2 millionths.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <vector>

#include "bench/BenchMain.h"
#include "cctalk/Crc16.h"
#include "cctalk/EncryptingLine.h"
#include "cctalk/PacketCipher.h"
#include "cctalk/Transact.h"
#include "serial/FakeLine.h"

namespace {

constexpr double kByteMs9600 = 10 * 1000.0 / 9600.0;

const cctalk::EncryptionCode kCode = *cctalk::EncryptionCode::parse("123456");

std::vector<std::uint8_t> SealedFrame(std::uint8_t destination, std::uint8_t header, std::size_t dataBytes) {
    const std::vector<std::uint8_t> data(dataBytes, 0x5A);
    cctalk::TCcFrame f = cctalk::MakeRequest(destination, header, data.data(), data.size());
    cctalk::SealFrame(f, cctalk::ChecksumForm::Crc16);
    return {f.Bytes.begin(), f.Bytes.begin() + f.Count + 1};
}

// The cipher alone for one exchange: the request enciphered, its echo and the reply deciphered.
// Argument: the data bytes of request and reply (0 for a simple poll and its ACK).
void BM_CipherPerExchange(benchmark::State& state) {
    const std::size_t dataBytes = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> request = SealedFrame(40, 254, dataBytes);
    std::vector<std::uint8_t> reply = SealedFrame(1, 0, dataBytes);
    for (auto _ : state) {
        cctalk::EncryptFrame(request.data(), request.size(), kCode);
        cctalk::DecryptFrame(request.data(), request.size(), kCode);
        cctalk::DecryptFrame(reply.data(), reply.size(), kCode);
        benchmark::DoNotOptimize(request.data());
        benchmark::DoNotOptimize(reply.data());
    }
    const double wireMs = static_cast<double>(request.size() + reply.size()) * kByteMs9600;
    state.counters["wire_ms_9600"] = wireMs;
    state.counters["cipher_per_wire_9600"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * wireMs / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CipherPerExchange)->Arg(0)->Arg(16)->Arg(255)->Unit(benchmark::kMicrosecond);

// A whole simple poll through Transact on the fake line (its virtual clock costs no real time), in
// clear and through the encrypting line: the processor time each takes, over the wire time.
void BM_SimplePoll(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    serial::LineFactory factory = serial::FakeLineFactory();
    if (encrypted) factory = cctalk::EncryptingLineFactory(std::move(factory), kCode);
    serial::Sio sio(std::move(factory));
    std::uint8_t port = 0;
    sio.SioReset(port, 1024, 1024);
    serial::Line* line = sio.line(port);
    auto& fake = encrypted ? static_cast<serial::FakeLine&>(cctalk::AsEncryptingLine(line)->inner())
                           : *static_cast<serial::FakeLine*>(line);
    std::vector<std::uint8_t> ack = SealedFrame(1, 0, 0);
    if (encrypted) cctalk::EncryptFrame(ack.data(), ack.size(), kCode);
    fake.setFramePeer([&ack](const std::vector<std::uint8_t>&) { return ack; }, 1.0);
    cctalk::Link link{sio, port, cctalk::ChecksumForm::Crc16};
    const cctalk::TCcFrame request = cctalk::MakeRequest(40, 254);
    cctalk::TCcFrame reply;
    for (auto _ : state) {
        cctalk::Transact(link, request, reply);
        fake.clearSent();
        if (reply.Status != cctalk::lsAck) {
            state.SkipWithError("the poll was not answered");
            return;
        }
    }
    const double wireMs = 10 * kByteMs9600;
    state.counters["cpu_per_wire_9600"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * wireMs / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimplePoll)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
