// import: a logic analyser's recording of the line made into a capture.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/CliRun.h"
#include "cli/Commands.h"
#include "cli/LogicAnalyserImport.h"
#include "serial/Sio.h"

namespace cli {

void AddImportCommand(CLI::App& app, CliContext& context) {
    CLI::App* import = AddCommand(
        app, context, "import",
        {"cctalk import --from sigrok FILE.sr --channel NAME [--baud RATE] --output FILE.cap",
         "cctalk import --from saleae FILE.csv [--baud RATE] --output FILE.cap"},
        "import makes a capture from a logic analyser's recording of the line: a sigrok/PulseView .sr\n"
        "file through sigrok-cli's UART decoder on channel NAME at RATE (default 9600), or the CSV\n"
        "that Saleae Logic 2 exports from an Async Serial analyser (columns start_time and data; type\n"
        "and error when present). Bad input exits 2 with one line naming the place, writing nothing.\n");
    auto words = std::make_shared<std::vector<std::string>>();
    auto from = std::make_shared<std::string>();
    auto command = std::make_shared<ImportCommand>();
    import->add_option("FILE", *words, "the recording: a sigrok .sr file or a Saleae CSV export");
    import->add_option("--from", *from, "sigrok or saleae");
    import->add_option("--channel", command->channel, "sigrok: the channel that carries the line");
    import->add_option("--output", command->output, "the capture to write");
    import->callback([&app, &context, words, from, command] {
        context.usesPort = false;
    if (from->empty()) return context.fail("import: --from sigrok or --from saleae is needed");
    if (*from == "sigrok") {
        command->from = ImportCommand::From::Sigrok;
    } else if (*from == "saleae") {
        command->from = ImportCommand::From::Saleae;
    } else {
        return context.fail("--from takes sigrok or saleae, not '" + *from + "'");
    }
    if (words->size() != 1)
        return context.fail(words->empty() ? "import: missing FILE"
                                           : "import takes one FILE, not '" + (*words)[1] + "'");
    command->file = words->front();
    if (command->output.empty()) return context.fail("import: --output FILE.cap is needed");
    if (command->from == ImportCommand::From::Sigrok && command->channel.empty())
        return context.fail("import --from sigrok: --channel NAME is needed");
    if (command->from == ImportCommand::From::Saleae && !command->channel.empty())
        return context.fail("import --from saleae: the CSV holds one channel, --channel belongs to sigrok");
    if (app.get_option("--port")->count() > 0 || context.crc16)
        return context.fail("import reads a file: --port and --crc16 do not apply");
    // The global --baud is read once the whole line is: it may stand after the file.
    context.run = [&context, command] {
        command->baudGiven = context.baudGiven;
        command->baud = static_cast<std::uint32_t>(serial::BaudRateOfCode(context.baudCode));
        // A missing file is said as such, before a tool reads it as a recording it is not.
        if (const std::string why = ReadProblem(command->file); !why.empty()) {
            context.err << "cctalk: " << why << '\n';
            return 2;
        }
        return RunImport(*command, context.out, context.err);
    };
});
}  // namespace cli

}  // namespace cli
