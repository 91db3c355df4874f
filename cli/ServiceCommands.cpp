// The service verbs run over an open link: each prints where the device now stands, in words or as
// one JSON document, and says on stderr what was refused or read back otherwise.
#include "cli/ServiceCommands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliScan.h"
#include "cli/DeviceText.h"
#include "cli/ServiceFailure.h"
#include "devices/AddressJobs.h"
#include "devices/ClashResolver.h"
#include "devices/ServiceJobs.h"
#include "serial/Sio.h"

namespace cli {

using devices::Outcome;

namespace {

// A value written and read back, in words: why it is not verified, or nothing when it is.
template <class T, class Show>
std::optional<std::string> WrittenProblem(std::uint8_t address, const std::string& what, const char* header,
                                          const devices::Written<T>& w, Show show) {
    if (w.write != Outcome::Ok) return Why(address, what + " (" + header + ")", w.write);
    if (!w.back.ok()) return Why(address, what + " read back", w.back.outcome);
    if (!(w.back.value == w.wanted))
        return what + ": wrote " + show(w.wanted) + ", reads back " + show(w.back.value);
    return std::nullopt;
}

std::string Number(std::uint8_t value) {
    return std::to_string(value);
}

}  // namespace

std::string NoReplyLine(std::uint8_t address) {
    return "no reply from address " + std::to_string(address) +
           " (a PIN-protected device stays silent until its PIN is entered: try --pin)";
}

int RunAddress(cctalk::Link& link, const AddressOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    const devices::AddressMove move = options.newAddress
                                          ? devices::ChangeAddress(link, options.address, *options.newAddress)
                                          : devices::RandomAddress(link, options.address);
    if (options.json) {
        io.out << "{\"address\":" << int(move.from) << ",\"new_address\":" << JsonOrNull(move.to)
               << ",\"verified\":" << JsonBool(move.verified()) << "}\n";
    }
    const char* command = options.newAddress ? "address change (251)" : "address random (250)";
    if (move.outcome != Outcome::Ok) return Fail(io, Why(move.from, command, move.outcome));
    const std::string from = std::to_string(move.from);
    if (!move.to) {
        if (!options.json)
            io.out << "address " << from << ": moved to a random address the address poll did not find\n";
        return Fail(io, "the address poll (253) found no one new address: the device's address is unknown");
    }
    const std::string to = std::to_string(*move.to);
    if (!options.json) {
        io.out << "address " << from << " -> " << to << ": ";
        if (move.verified())
            io.out << "verified (" << to << " answers, " << from << " is silent)\n";
        else
            io.out << "not verified (" << to << (move.newAnswers ? " answers, " : " does not answer, ")
                   << from << (move.oldSilent ? " is silent)\n" : " still answers)\n");
    }
    return move.verified() ? 0 : 1;
}

int RunResolve(cctalk::Link& link, const ResolveOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    std::vector<cctalk::ChecksumForm> forms{link.checksum};
    if (options.both) forms = {cctalk::ChecksumForm::Sum8, cctalk::ChecksumForm::Crc16};
    std::vector<devices::ClashMove> moves;
    int left = 0;
    bool interrupted = false;
    for (const cctalk::ChecksumForm form : forms) {
        link.checksum = form;
        const devices::ClashReport report = devices::ResolveClashes(link, 8, io.stop);
        for (const devices::ClashMove& move : report.moves) {
            if (!options.json) {
                io.out << "serial " << (move.serial ? std::to_string(*move.serial) : std::string("?")) << "  "
                       << (move.category.empty() ? "?" : Printable(move.category)) << "  " << int(move.from)
                       << " -> " << int(move.to) << '\n';
                io.out.flush();
            }
            moves.push_back(move);
        }
        left += report.clashesLeft;
        interrupted = interrupted || report.interrupted;
        if (interrupted) break;
        // Without an echo nothing on the bus was judged: that is no sign that no address is shared.
        if (report.noEcho)
            return Fail(io,
                        "address poll (253): no echo: nothing loops the line back; is the bus interface "
                        "connected?");
    }
    if (options.json) {
        io.out << "{\"moves\":[";
        for (std::size_t i = 0; i < moves.size(); ++i)
            io.out << (i ? "," : "") << "{\"serial\":" << JsonOrNull(moves[i].serial)
                   << ",\"category\":" << JsonString(moves[i].category) << ",\"from\":" << int(moves[i].from)
                   << ",\"to\":" << int(moves[i].to) << "}";
        io.out << "],\"clashes_left\":" << left << "}\n";
    } else {
        io.out << (moves.empty() && left == 0
                       ? "no address is shared\n"
                       : std::to_string(left) + (left == 1 ? " clash left\n" : " clashes left\n"));
    }
    if (interrupted) return 130;
    return left == 0 ? 0 : 1;
}

int RunSorter(cctalk::Link& link, const SorterOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    int code = 0;
    const auto check = [&](const std::optional<std::string>& problem) {
        if (!problem) return true;
        Fail(io, *problem);
        code = 1;
        return problem->rfind("no reply", 0) != 0;  // a silent device is asked nothing more
    };
    for (const auto& [channel, path] : options.paths)
        if (!check(WrittenProblem(options.address, "channel " + Number(channel) + " path", "210",
                                  devices::SetSorterPath(device, channel, path), Number)))
            return 1;
    if (options.defaultPath &&
        !check(WrittenProblem(options.address, "default path", "189",
                              devices::SetDefaultPath(device, *options.defaultPath), Number)))
        return 1;
    if (options.overrideMask &&
        !check(WrittenProblem(options.address, "override mask", "222",
                              devices::SetOverrideMask(device, *options.overrideMask), Number)))
        return 1;

    std::vector<std::pair<std::uint8_t, std::uint8_t>> paths;
    for (std::uint8_t channel = 1; channel <= 16 && !io.stop(); ++channel) {
        const auto path = devices::SorterPath(device, channel);
        if (path.outcome == Outcome::NoReply) break;
        if (path.ok()) paths.emplace_back(channel, path.value);
    }
    if (io.stop()) return 130;
    const auto defaultPath = devices::DefaultPath(device);
    const auto mask = devices::OverrideMask(device);
    const auto value = [](const devices::Reply<std::uint8_t>& r) {
        return r.ok() ? std::optional<std::uint8_t>(r.value) : std::nullopt;
    };
    if (options.json) {
        io.out << "{\"paths\":[";
        for (std::size_t i = 0; i < paths.size(); ++i)
            io.out << (i ? "," : "") << "{\"channel\":" << int(paths[i].first)
                   << ",\"path\":" << int(paths[i].second) << "}";
        io.out << "],\"default_path\":" << JsonOrNull(value(defaultPath))
               << ",\"override\":" << JsonOrNull(value(mask)) << "}\n";
    } else {
        io.out << "paths:";
        for (const auto& [channel, path] : paths) io.out << "  " << int(channel) << "=" << int(path);
        io.out << (paths.empty() ? "  none read\n" : "\n");
        io.out << "default path: " << (defaultPath.ok() ? Number(defaultPath.value) : "-") << '\n';
        io.out << "override: ";
        if (!mask.ok()) {
            io.out << "-\n";
        } else {
            std::string overridden;
            for (int path = 1; path <= devices::kSorterPaths; ++path)
                if (!(mask.value & (1u << (path - 1))))
                    overridden += (overridden.empty() ? "" : ",") + std::to_string(path);
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", mask.value);
            io.out << hex
                   << (overridden.empty() ? " (no path overridden)"
                                          : " (paths " + overridden + " overridden)")
                   << '\n';
        }
    }
    if (paths.empty() && !defaultPath.ok() && !mask.ok()) {
        const Outcome first = devices::SorterPath(device, 1).outcome;
        return Fail(io, Why(options.address, "request sorter paths (209)", first));
    }
    return code;
}

int RunCoinId(cctalk::Link& link, const CoinIdOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    const auto written = devices::SetCoinId(device, options.channel, options.id);
    if (options.json) {
        io.out << "{\"channel\":" << int(options.channel) << ",\"id\":" << JsonString(options.id)
               << ",\"read_back\":" << (written.back.ok() ? JsonString(written.back.value) : "null")
               << ",\"verified\":" << JsonBool(written.verified()) << "}\n";
    } else if (written.verified()) {
        io.out << "channel " << int(options.channel) << ": " << Printable(options.id) << " (read back)\n";
    }
    const auto quoted = [](const std::string& text) { return "'" + Printable(text) + "'"; };
    if (const auto problem = WrittenProblem(
            options.address, "channel " + Number(options.channel) + " coin id", "185", written, quoted))
        return Fail(io, *problem);
    return 0;
}

int RunCounters(cctalk::Link& link, const CountersOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    const devices::DeviceCounters counters = devices::ReadCounters(device);
    if (options.json) {
        io.out << "{";
        for (std::size_t i = 0; i < 4; ++i)
            io.out << (i ? "," : "") << "\"" << devices::kCounterNames[i]
                   << "\":" << (counters.counts[i].ok() ? std::to_string(counters.counts[i].value) : "null");
        io.out << "}\n";
    } else {
        for (std::size_t i = 0; i < 4; ++i)
            io.out << devices::kCounterNames[i] << ": "
                   << (counters.counts[i].ok()
                           ? std::to_string(counters.counts[i].value)
                           : std::string("- (") + devices::OutcomeText(counters.counts[i].outcome) + ")")
                   << '\n';
    }
    if (!counters.anyAnswered())
        return Fail(io, Why(options.address, "request insertion counter (226)", counters.counts[0].outcome));
    return 0;
}

int RunPin(cctalk::Link& link, const PinOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    const char* action = options.action == PinOptions::Action::Enter    ? "enter"
                         : options.action == PinOptions::Action::Change ? "change"
                                                                        : "clear";
    Outcome outcome = devices::EnterPin(device, options.pin);
    const bool second = outcome == Outcome::Ok && options.action != PinOptions::Action::Enter;
    if (second)
        outcome = devices::NewPin(device, options.action == PinOptions::Action::Change ? options.newPin : 0);
    const bool done = outcome == Outcome::Ok;
    if (options.json) {
        io.out << "{\"address\":" << int(options.address) << ",\"action\":\"" << action
               << "\",\"acknowledged\":" << JsonBool(done) << "}\n";
    } else if (done) {
        if (options.action == PinOptions::Action::Enter)
            io.out << "PIN entered at address " << int(options.address)
                   << ": acknowledged (a wrong PIN is acknowledged too; protected commands answer only after "
                      "the "
                      "right one)\n";
        else
            io.out << "PIN " << (options.action == PinOptions::Action::Change ? "changed" : "cleared")
                   << " at address " << int(options.address) << '\n';
    }
    if (done) return 0;
    // 219 is itself protected: after an acknowledged 218, silence means the old PIN was wrong.
    if (second && outcome == Outcome::NoReply)
        return Fail(io, "no reply to enter new PIN (219) from address " + std::to_string(options.address) +
                            ": the old PIN may be wrong");
    return Fail(io, Why(options.address, second ? "enter new PIN (219)" : "enter PIN (218)", outcome));
}

int RunBaud(cctalk::Link& link, const BaudOptions& options, DeviceIo& io) {
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    using devices::BaudOperation;
    const auto rateText = [](std::uint8_t code) {
        const auto rate = devices::RateOfBaudCode(code);
        return rate ? std::to_string(*rate) : "code " + std::to_string(code);
    };
    const std::string at = "address " + std::to_string(options.address);
    switch (options.action) {
        case BaudOptions::Action::InUse:
        case BaudOptions::Action::Maximum: {
            const bool max = options.action == BaudOptions::Action::Maximum;
            const auto reply = devices::Baud(device, max ? BaudOperation::Maximum : BaudOperation::InUse);
            if (!reply.ok()) return Fail(io, Why(options.address, "switch baud rate (113)", reply.outcome));
            const auto rate = devices::RateOfBaudCode(reply.value);
            if (options.json)
                io.out << "{\"address\":" << int(options.address) << (max ? ",\"max_rate\":" : ",\"rate\":")
                       << JsonOrNull(rate) << ",\"code\":" << int(reply.value) << "}\n";
            else
                io.out << at << ": " << rateText(reply.value) << (max ? " baud at most\n" : " baud in use\n");
            return 0;
        }
        case BaudOptions::Action::Supported: {
            std::vector<long> supported;
            for (const std::uint8_t code : devices::BaudCodes()) {
                if (io.stop()) return 130;
                const auto reply = devices::Baud(device, BaudOperation::Supported, code);
                if (reply.outcome == Outcome::NoReply)
                    return Fail(io, Why(options.address, "switch baud rate (113)", reply.outcome));
                if (reply.ok()) supported.push_back(*devices::RateOfBaudCode(code));
            }
            if (options.json) {
                io.out << "{\"address\":" << int(options.address) << ",\"supported\":[";
                for (std::size_t i = 0; i < supported.size(); ++i) io.out << (i ? "," : "") << supported[i];
                io.out << "]}\n";
            } else {
                io.out << at << " supports:";
                for (long rate : supported) io.out << ' ' << rate;
                io.out << (supported.empty() ? " none of the public rates\n" : " baud\n");
            }
            return 0;
        }
        case BaudOptions::Action::Switch:
            break;
    }
    const std::uint8_t code = *devices::BaudCodeOf(options.rate);
    const int hostCode = serial::BaudCodeOfRate(options.rate);
    const auto print = [&](bool verified) {
        if (options.json)
            io.out << "{\"address\":" << int(options.address) << ",\"rate\":" << options.rate
                   << ",\"verified\":" << JsonBool(verified) << "}\n";
    };
    const auto reply = devices::Baud(device, BaudOperation::Switch, code);
    if (!reply.ok()) {
        print(false);
        return Fail(io, Why(options.address, "switch baud rate to " + std::to_string(options.rate) + " (113)",
                            reply.outcome));
    }
    io.err << "cctalk: other devices on the line stay at their rate\n";
    link.sio.SioBaud(link.comPort, hostCode);
    if (devices::SimplePoll(link, options.address) == Outcome::Ok) {
        print(true);
        if (!options.json)
            io.out << at << " now runs at " << options.rate
                   << " baud (a simple poll answered at that rate); give --baud " << options.rate
                   << " from now on\n";
        return 0;
    }
    link.sio.SioBaud(link.comPort, options.hostBaudCode);
    print(false);
    if (devices::SimplePoll(link, options.address) == Outcome::Ok)
        return Fail(io, at + " acknowledged " + std::to_string(options.rate) +
                            " baud but did not answer at it; it still answers at the old rate");
    return Fail(io, at + " did not answer at " + std::to_string(options.rate) +
                        " baud nor at the old rate: the device may be at " + std::to_string(options.rate) +
                        " now");
}

}  // namespace cli
