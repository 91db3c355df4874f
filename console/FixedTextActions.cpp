#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "widgets/CcTalkPage.h"
#include "widgets/SharedState.h"
#include "cctalk/Commands.h"
#include "console/BitPanels.h"
#include "console/DigitRun.h"
#include "widgets/IntConversion.h"
#include "console/ReplyActions.h"

using namespace cctalk;

namespace {

struct FixedTexts {
    std::uint8_t header;
    const char* success;
    const char* failure;
};

constexpr FixedTexts kFixedTexts[] = {
    {254, "SimplePoll == OK == ", "SimplePoll == NotOK =="},
    {251, "AddressChange == OK = ", "AddressChange == NotOK == "},
    {250, "AddressRandom == OK ==", "AddressRandom == NotOK =="},
    {240, " TestSolenoid OK", " TestSolenoid NOK"},
    {238, " TestOutputLines OK", " TestOutputLines NOK"},
    {233, "Sjialice == OK ==", "Sijalice == NotOK =="},
    {231, "Inhibit == OK ==", "Inhibit == NotOK =="},
    {228, "Inhibit == OK ==", "Inhibit == NotOK =="},
    {222, "Modify sorter override status == OK ==", "Modify sorter override status == NOT OK =="},
    {218, "PinCode == OK ==", "PinCode == NotOK =="},
    {167, "HopperCount == OK ==", "HopperCount == NotOK =="},
    {164, "HopperEnable == OK ==", "HopperEnable == NotOK =="},
    {30, "ElMehCount == OK ==", "ElMehCount == NotOK =="},
    {1, "deviceReset == OK ==", "deviceReset == NotOK =="},
};

const FixedTexts* FixedTextsOf(std::uint8_t header) {
    for (const FixedTexts& texts : kFixedTexts)
        if (texts.header == header) return &texts;
    return nullptr;
}

bool Ok(std::uint16_t status) {
    return status == lsAck;
}

// Reads the inputs, sends once and tells whether the command succeeded.
bool RunCommand(ConsoleContext& c, BitPanels& panels, std::uint8_t header, std::uint8_t address) {
    QLineEdit* input = c.page.Ul_Podatci;
    switch (header) {
        case 254:
            return Ok(CmdSimplePoll(c.link, address));
        case 251:
            return CmdAddressChange(c.link, address, StrToByte(input->text()));
        case 250:
            return CmdAddressRandom(c.link, address);
        case 240:
            return Ok(CmdTestSolenoids(c.link, address, StrToByte(input->text())));
        case 238:
            return Ok(CmdTestOutputLines(c.link, address, StrToByte(input->text())));
        case 233: {
            LampData lamps{};
            for (int i = 0; i < 5; ++i) {
                lamps[i] = c.state.LampBytes[i + 1];
                lamps[5 + i] = c.state.LampBytes2[i + 1];
            }
            return Ok(CmdLatchOutputLines(c.link, address, lamps));
        }
        case 231: {
            const std::uint16_t bits = panels.InhibitBits();
            return Ok(CmdModifyInhibitStatus(c.link, address, static_cast<std::uint8_t>(bits & 0xFF),
                                             static_cast<std::uint8_t>(bits >> 8)));
        }
        case 228:
            return Ok(CmdModifyMasterInhibitStatus(c.link, address, StrToByte(input->text())));
        case 222: {
            const auto mask = static_cast<std::uint8_t>((c.page.H1->isChecked() ? 1 : 0) |
                                                        (c.page.H2->isChecked() ? 2 : 0) |
                                                        (c.page.H3->isChecked() ? 4 : 0));
            return Ok(CmdModifySorterOverrideStatus(c.link, address, mask));
        }
        case 218:
            return CmdPinCode(c.link, address, static_cast<std::uint32_t>(StrToInt(input->text())));
        case 167:
            return Ok(CmdHopperCount(c.link, address, StrToByte(input->text())));
        case 164:
            return Ok(CmdHopperEnable(c.link, address));
        case 30: {
            // The dot ends the last run; it stays in the edit even when the input is then rejected.
            // The runs are read from the text with its dot even if the edit is too full to take it.
            const QString withDot = input->text() + u'.';
            input->setText(withDot);
            return Ok(CmdElMehCounter(c.link, address, ParseDigitRun(withDot)));
        }
        case 1:
            return CmdReset(c.link, address);
        default:
            return false;
    }
}

}  // namespace

bool RunFixedTextAction(ConsoleContext& context, BitPanels& panels, std::uint8_t header,
                        std::uint8_t address) {
    const FixedTexts* texts = FixedTextsOf(header);
    if (!texts) return false;
    const bool ok = RunCommand(context, panels, header, address);
    context.page.Iz_Podatci->setText(QString::fromLatin1(ok ? texts->success : texts->failure));
    return true;
}
