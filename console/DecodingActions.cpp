#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "widgets/CcTalkPage.h"
#include "cctalk/Commands.h"
#include "console/BitPanels.h"
#include "widgets/IntConversion.h"
#include "console/ReplyActions.h"
#include "console/ReplyTexts.h"
#include "console/StatusText.h"

using namespace cctalk;

namespace {

// Device texts are 8-bit characters taken as they come, one character per byte.
QString DeviceText(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool RunDecodingAction(ConsoleContext& c, BitPanels& panels, std::uint8_t header, std::uint8_t address) {
    QLineEdit* result = c.page.Iz_Podatci;
    QLineEdit* input = c.page.Ul_Podatci;
    switch (header) {
        case 255: {
            const std::uint16_t value = StrToWord(FieldOf(input->text(), 1));
            const std::uint8_t extra = StrToByte(FieldOf(input->text(), 2));
            TestBuffer buffer{};
            const std::uint16_t status = CmdTest(c.link, address, value, extra, buffer);
            result->setText(StatusText(status));
            if (status == lsAck) c.page.Opis->setPlainText(TestReplyText(buffer));
            return true;
        }
        case 253:
        case 252: {
            AnswerBuffer answer{};
            if (header == 253) {
                CmdAdressPoll(c.link, answer);
            } else {
                CmdAdressClash(c.link, address, answer);
            }
            result->setText(AddressListText(answer));
            return true;
        }
        case 249: {
            std::uint8_t units = 0, value = 0;
            const std::uint16_t status = CmdRequestPollingPriority(c.link, address, units, value);
            result->setText(status == lsAck ? PollingPriorityText(units, value) : kPollingPriorityError);
            return true;
        }
        case 248: {
            std::uint8_t byte = 0;
            const std::uint16_t status = CmdRequestStatus(c.link, address, byte);
            const std::optional<QString> text = StatusByteText(byte);
            if (status == lsAck && text) result->setText(*text);
            return true;
        }
        case 246:
        case 245:
        case 244:
        case 241:
        case 192: {
            std::string text;
            if (header == 246) CmdRequestManufacturerId(c.link, address, text);
            if (header == 245) CmdRequestEquipmentCategoryId(c.link, address, text);
            if (header == 244) CmdRequestProductCode(c.link, address, text);
            if (header == 241) CmdRequestSoftwareRevision(c.link, address, text);
            if (header == 192) CmdBuildCode(c.link, address, text);
            result->setText(DeviceText(text));
            return true;
        }
        case 243:
            result->setText(QString::number(CmdRequestDatabaseVersion(c.link, address)));
            return true;
        case 242:
            result->setText(QString::number(CmdRequestSerialNumber(c.link, address)));
            return true;
        case 237:
            result->setText(ByteListText(CmdReadInputLines(c.link, address)));
            return true;
        case 236:
            result->setText(ByteListText(CmdReadOptoStates(c.link, address)));
            return true;
        case 191:
            result->setText(ByteListText(CmdKeypadControl(c.link, address)));
            return true;
        case 230: {
            std::uint8_t mask1 = 0, mask2 = 0;
            const std::uint16_t status = CmdRequestInhibitStatus(c.link, address, mask1, mask2);
            if (status == lsAck) {
                panels.ShowInhibitBits(static_cast<std::uint16_t>(mask1 | (mask2 << 8)));
                result->setText(InhibitStatusText(mask1, mask2));
            } else {
                result->setText(StatusText(status));
            }
            return true;
        }
        case 229:
        case 159: {
            EventBuffer events{};
            const std::uint16_t status =
                CmdReadBufferedCredit(c.link, address, events, header == 229 ? 'C' : 'B');
            if (status == lsAck) result->setText(EventLineText(events));
            return true;
        }
        case 227: {
            std::uint8_t value = 0;
            if (CmdRequestMasterInhibitStatus(c.link, address, value) == lsAck)
                result->setText(value ? QStringLiteral(" master ENABLE") : QStringLiteral(" master INHIBIT"));
            return true;
        }
        case 221: {
            std::uint8_t mask = 0;
            if (CmdRequestSorterOverrideStatus(c.link, address, mask) == lsAck) {
                c.page.H1->setChecked(mask & 1);
                c.page.H2->setChecked(mask & 2);
                c.page.H3->setChecked(mask & 4);
            }
            return true;
        }
        case 217:
            result->setText(LevelSensorText(CmdPayoutStatus(c.link, address)));
            return true;
        case 184: {
            const std::uint8_t coin = StrToByte(input->text());
            std::string text;
            if (CmdRequestCoinId(c.link, address, coin, text) == lsAck)
                result->setText(input->text() + QStringLiteral("  ") + DeviceText(text));
            return true;
        }
        case 172:
            result->setText(QStringLiteral("Neisplaceno =") +
                            QString::number(CmdStopHopper(c.link, address)));
            return true;
        case 169:
            result->setText(QString::number(CmdAddressMode(c.link, address) & 0xFFFF));
            return true;
        case 168:
            result->setText(QString::number(CmdDispenseCount(c.link, address)));
            return true;
        case 166: {
            std::uint8_t events = 0, remaining = 0, paid = 0, unpaid = 0;
            const bool ok = CmdHopperStatus(c.link, address, events, remaining, paid, unpaid);
            result->setText(ok ? HopperLineText(events, remaining, paid, unpaid) : QStringLiteral("greska"));
            return true;
        }
        case 31: {
            Counters counters{};
            const std::uint16_t status = CmdReadElMehCounter(c.link, address, counters);
            result->setText(status == lsAck ? CountersText(counters) : QStringLiteral("read == NotOK =="));
            return true;
        }
        case 20: {
            ButtonId id{};
            const std::uint16_t status = Cmd1WireDallasButton(c.link, address, id);
            result->setText(StatusText(status) + QStringLiteral("-->"));
            c.page.prijem->appendPlainText(QStringLiteral("--"));
            if (status == lsAck) result->setText(result->text() + ButtonHexText(id));
            return true;
        }
        case 4:
            result->setText(VersionText(CmdKomunikacijaVer(c.link, address)));
            return true;
        default:
            return false;
    }
}
