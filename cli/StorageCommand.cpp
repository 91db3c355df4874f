// storage: what a device offers for the host's data (216), and its blocks read (215) and written
// (214) one by one, each write read back; a dump file is written whole or not at all.
#include <filesystem>
#include <fstream>
#include <system_error>
#include <variant>

#include "cli/CliScan.h"
#include "cli/DeviceText.h"
#include "cli/ServiceCommands.h"
#include "cli/ServiceFailure.h"
#include "devices/ServiceJobs.h"
#include "devices/StorageFile.h"

namespace cli {

using devices::Outcome;

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string Geometry(int blocks, int bytes) {
    if (bytes == 0) return "none";
    return std::to_string(blocks) + " blocks of " + std::to_string(bytes) + " bytes";
}

// One block written and read back; the words when it is not verified.
std::optional<std::string> WriteVerified(devices::Device& device, std::uint8_t address, int block,
                                         const std::vector<std::uint8_t>& data) {
    const auto w = devices::WriteBlock(device, static_cast<std::uint8_t>(block), data);
    const std::string what = "block " + std::to_string(block);
    if (w.write != Outcome::Ok) return Why(address, "write data block (214), " + what, w.write);
    if (!w.back.ok()) return Why(address, "read data block (215), " + what, w.back.outcome);
    if (w.back.value != data) return what + ": wrote " + Hex(data) + ", reads back " + Hex(w.back.value);
    return std::nullopt;
}

}  // namespace

int RunStorage(cctalk::Link& link, const StorageOptions& options, DeviceIo& io) {
    using Action = StorageOptions::Action;
    if (io.stop()) return 130;
    devices::Device device(link, options.address);
    const auto storage = devices::Storage(device);
    if (!storage.ok())
        return Fail(io, Why(options.address, "request data storage availability (216)", storage.outcome));
    const devices::StorageInfo& s = storage.value;
    const std::string at = "address " + std::to_string(options.address);
    // What 216 offers bounds every block number and size; beyond it nothing is sent.
    const auto usage = [&](const std::string& line) {
        io.err << "cctalk: " << line << '\n';
        return 2;
    };
    const bool reads = options.action == Action::Read || options.action == Action::Dump;
    const int blocks = reads ? s.readBlocks : s.writeBlocks, bytes = reads ? s.readBytes : s.writeBytes;
    if (options.action != Action::Info && bytes == 0)
        return usage(at + " offers no " + (reads ? "read" : "write") + " service");
    if ((options.action == Action::Read || options.action == Action::Write) && options.block >= blocks)
        return usage("block " + std::to_string(options.block) + " is beyond the " + std::to_string(blocks) +
                     " blocks " + at + " offers");
    if (options.action == Action::Write && static_cast<int>(options.data.size()) > bytes)
        return usage(std::to_string(options.data.size()) + " bytes do not fit a block of " +
                     std::to_string(bytes));

    switch (options.action) {
        case Action::Info:
            if (options.json) {
                io.out << "{\"memory_type\":" << int(s.memoryType)
                       << ",\"memory\":" << JsonString(devices::MemoryTypeName(s.memoryType))
                       << ",\"read_blocks\":" << s.readBlocks << ",\"read_bytes\":" << s.readBytes
                       << ",\"write_blocks\":" << s.writeBlocks << ",\"write_bytes\":" << s.writeBytes
                       << "}\n";
            } else {
                io.out << at << ": " << devices::MemoryTypeName(s.memoryType) << " memory; read "
                       << Geometry(s.readBlocks, s.readBytes) << ", write "
                       << Geometry(s.writeBlocks, s.writeBytes) << '\n';
            }
            return 0;
        case Action::Read: {
            const auto block = devices::ReadBlock(device, static_cast<std::uint8_t>(options.block));
            if (!block.ok())
                return Fail(
                    io, Why(options.address, "read data block (215), block " + std::to_string(options.block),
                            block.outcome));
            if (options.json)
                io.out << "{\"block\":" << options.block << ",\"data\":\"" << Hex(block.value) << "\"}\n";
            else
                io.out << "block " << options.block << ": " << Hex(block.value) << '\n';
            return 0;
        }
        case Action::Write: {
            if (const auto problem = WriteVerified(device, options.address, options.block, options.data))
                return Fail(io, *problem);
            if (options.json)
                io.out << "{\"block\":" << options.block << ",\"data\":\"" << Hex(options.data)
                       << "\",\"verified\":true}\n";
            else
                io.out << "block " << options.block << ": " << options.data.size()
                       << " bytes written and read back\n";
            return 0;
        }
        case Action::Dump: {
            std::vector<std::uint8_t> all;
            for (int block = 0; block < blocks; ++block) {
                if (io.stop()) return 130;
                const auto data = devices::ReadBlock(device, static_cast<std::uint8_t>(block));
                if (!data.ok())
                    return Fail(io,
                                Why(options.address, "read data block (215), block " + std::to_string(block),
                                    data.outcome) +
                                    "; " + options.file + " not written");
                if (static_cast<int>(data.value.size()) != bytes)
                    return Fail(io, "block " + std::to_string(block) + " came with " +
                                        std::to_string(data.value.size()) + " bytes, not " +
                                        std::to_string(bytes) + "; " + options.file + " not written");
                all.insert(all.end(), data.value.begin(), data.value.end());
            }
            // Beside the target first, then renamed: a file is either the whole dump or untouched.
            const std::string partial = options.file + ".partial";
            {
                std::ofstream out(partial, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(all.data()),
                          static_cast<std::streamsize>(all.size()));
                if (!out) {
                    std::error_code ignored;
                    std::filesystem::remove(partial, ignored);
                    return usage("cannot write " + options.file);
                }
            }
            std::error_code error;
            std::filesystem::rename(partial, options.file, error);
            if (error) {
                std::filesystem::remove(partial, error);
                return usage("cannot write " + options.file);
            }
            io.out << "dumped " << Geometry(blocks, bytes) << " to " << options.file << '\n';
            return 0;
        }
        case Action::Load: {
            const auto read = devices::ReadDump(options.file, blocks, bytes);
            if (std::holds_alternative<devices::DumpUnreadable>(read))
                return usage("cannot read " + options.file);
            if (const auto* wrong = std::get_if<devices::DumpWrongSize>(&read))
                return usage(options.file + " holds " + std::to_string(wrong->size) + " bytes; " + at +
                             " takes " + Geometry(blocks, bytes) + " = " + std::to_string(blocks * bytes));
            const auto& all = std::get<0>(read);
            for (int block = 0; block < blocks; ++block) {
                if (io.stop()) {
                    io.out << "loaded " << block << " of " << blocks << " blocks\n";
                    return 130;
                }
                if (const auto problem = WriteVerified(device, options.address, block, all[block])) {
                    io.out << "loaded " << block << " of " << blocks << " blocks\n";
                    return Fail(io, *problem);
                }
            }
            io.out << "loaded " << blocks << " of " << blocks << " blocks, each read back\n";
            return 0;
        }
    }
    return 0;
}

}  // namespace cli
