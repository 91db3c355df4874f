// send, latency and ports: one frame, a run of timed polls, the machine's serial ports.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/CliRun.h"
#include "cli/Commands.h"

namespace cli {

void AddSendCommand(CLI::App& app, CliContext& context) {
    CLI::App* send =
        AddCommand(app, context, "send", {"cctalk [--port PORT] [--baud RATE] send ADDRESS HEADER [DATA...]"},
                   "send sends one frame with source 1 and prints the status and the reply; it exits\n"
                   "0 for an ACK alone (or any answer to an address poll or clash), 1 otherwise.\n",
                   "0..255");
    auto words = std::make_shared<std::vector<std::string>>();
    send->add_option("ADDRESS HEADER DATA", *words, "the device's address, the header and the data bytes");
    send->callback([&context, words] {
        CliCommand& command = context.command;
        command.kind = CliCommand::Kind::Send;
        if (words->empty()) return context.fail("send: missing ADDRESS");
        if (!ParseByte((*words)[0], command.address))
            return context.fail("ADDRESS must be 0..255, not '" + (*words)[0] + "'");
        if (words->size() < 2) return context.fail("send: missing HEADER");
        if (!ParseByte((*words)[1], command.header))
            return context.fail("HEADER must be 0..255, not '" + (*words)[1] + "'");
        for (std::size_t i = 2; i < words->size(); ++i) {
            std::uint8_t byte = 0;
            if (!ParseByte((*words)[i], byte))
                return context.fail("DATA must be 0..255, not '" + (*words)[i] + "'");
            command.data.push_back(byte);
        }
        // The length byte of the frame counts the data.
        if (command.data.size() > 255) return context.fail("at most 255 DATA bytes fit in one frame");
        context.run = [&context] {
            return WithLink(context, [&context](cctalk::Link& link) {
                return RunSend(link, context.command, context.out, &context.err);
            });
        };
    });
}

void AddLatencyCommand(CLI::App& app, CliContext& context) {
    CLI::App* latency = AddCommand(
        app, context, "latency", {"cctalk [--port PORT] [--baud RATE] latency ADDRESS [--count N]"},
        "latency times N simple polls (default 1000) and prints one JSON line; it exits 0 when every poll\n"
        "was acknowledged, 1 as soon as its port has gone, 130 when interrupted (printing the polls done\n"
        "so far).\n",
        "0..255");
    auto words = std::make_shared<std::vector<std::string>>();
    auto count = std::make_shared<std::string>();
    latency->add_option("ADDRESS", *words, "the device's address");
    latency->add_option("--count", *count, "polls to time, 1..10000000");
    latency->callback([&context, words, count] {
        CliCommand& command = context.command;
        command.kind = CliCommand::Kind::Latency;
        if (words->empty()) return context.fail("latency: missing ADDRESS");
        if (!ParseByte((*words)[0], command.address))
            return context.fail("ADDRESS must be 0..255, not '" + (*words)[0] + "'");
        if (words->size() > 1) return context.fail("latency takes one ADDRESS, not '" + (*words)[1] + "'");
        if (!count->empty()) {
            long long polls = 0;
            if (!ParseNumber(*count, 10'000'000, polls) || polls < 1)
                return context.fail("--count needs a number from 1 to 10000000, not '" + *count + "'");
            command.count = static_cast<int>(polls);
        }
        context.run = [&context] {
            return WithLink(context, [&context](cctalk::Link& link) {
                return RunLatency(link, context.command, context.out, context.err, context.stop);
            });
        };
    });
}

void AddPortsCommand(CLI::App& app, CliContext& context) {
    CLI::App* ports =
        AddCommand(app, context, "ports", {"cctalk ports"},
                   "ports lists the machine's serial ports and the devices COM1..COM11 stand for.\n");
    ports->callback([&context] {
        context.command.kind = CliCommand::Kind::Ports;
        context.usesPort = false;
        if (context.crc16) return context.fail("--crc16 does not apply to ports");
        context.run = [&context] {
            ListPorts(context.out);
            return 0;
        };
    });
}

}  // namespace cli
