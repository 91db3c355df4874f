#include "cctalk/BusScan.h"

#include <algorithm>
#include <set>

namespace cctalk {

namespace {

constexpr std::uint8_t kFirstDeviceAddress = 2;  // 0 reaches everyone, 1 is the host's own

// The latest answer to an address poll comes about 4 ms x 255 after it; a quiet a little longer
// than that ends the read, and the first byte may take as long.
constexpr EmptyReads kAddressPollWait{110, kWaitMs};

// Puts the link back as the caller had it, however the scan ends.
class LinkSettings {
public:
    explicit LinkSettings(Link& link)
        : m_link(link),
          m_checksum(link.checksum),
          m_firstByte(link.firstByte),
          m_collect(link.collectQuiet) {}
    ~LinkSettings() {
        m_link.checksum = m_checksum;
        m_link.firstByte = m_firstByte;
        m_link.collectQuiet = m_collect;
    }
    LinkSettings(const LinkSettings&) = delete;
    LinkSettings& operator=(const LinkSettings&) = delete;

private:
    Link& m_link;
    ChecksumForm m_checksum;
    EmptyReads m_firstByte, m_collect;
};

// Packet encryption is a bill validator's, and the standard's default addresses for them are 40 and
// 41 to 47; asking 111 there only keeps the sweep as short as it was.
bool BillValidatorAddress(int address) {
    return address >= 40 && address <= 47;
}

DeviceIdentity Found(std::uint8_t address, ChecksumForm form) {
    DeviceIdentity device;
    device.address = address;
    device.checksum = form;
    return device;
}

class Scanner {
public:
    Scanner(Link& link, ScanResult& result) : m_link(link), m_result(result) {}

    // One transaction; false when its echo failed, by a collision or because the line is lost.
    bool transact(std::uint8_t address, Header header, TCcFrame& reply, const std::uint8_t* data = nullptr,
                  std::size_t count = 0) {
        // Once the line is gone every further question would only wait out its own timeout.
        if (m_result.lineLost) return false;
        const TCcFrame request = MakeRequest(address, header, data, count);
        Transact(m_link, request, reply);
        ++m_result.framesSent;
        m_result.bytesOnLine += request.Count + 1;
        if (!(reply.Status & lsNoEcho)) {
            m_silentEchoes = 0;
            return true;
        }
        // A late answer to the frame before spoils an echo; that is a collision, not a lost line.
        // A port that has gone, or an interface that no longer echoes a single byte, is one.
        const bool silent = std::all_of(reply.Bytes.begin(), reply.Bytes.begin() + request.Count + 1,
                                        [](std::uint8_t b) { return b == 0; });
        m_silentEchoes = silent ? m_silentEchoes + 1 : 0;
        if (!m_link.sio.isOpen(m_link.comPort) || m_silentEchoes >= kSilentEchoesLost)
            m_result.lineLost = true;
        return false;
    }

    std::vector<std::uint8_t> addressPoll() {
        TCcFrame reply;
        m_link.firstByte = kAddressPollWait;
        m_link.collectQuiet = kAddressPollWait;
        if (!transact(0, Header::AddressPoll, reply)) return {};
        std::set<std::uint8_t> found;
        for (std::size_t i = 0; i < 256; ++i) {
            // Unused positions hold zeros; 0 and 1 are no device's address, nor is a byte two
            // colliding answers mixed into one of them.
            if (reply.Bytes[i] >= kFirstDeviceAddress) found.insert(reply.Bytes[i]);
            if (reply.Bytes[i] != 0) ++m_result.bytesOnLine;
        }
        return {found.begin(), found.end()};
    }

    // A framed answer that holds in the link's form, whatever its header.
    bool answers(std::uint8_t address) {
        TCcFrame reply;
        if (!transact(address, Header::SimplePoll, reply)) return false;
        const bool framed = (reply.Status & (lsChecksum | lsTimeout)) == 0;
        if (framed) m_result.bytesOnLine += reply.Count + 1;
        return framed;
    }

    // The data of an ACK from the device; nullopt for a refusal, no answer or a broken one.
    std::optional<std::vector<std::uint8_t>> ask(std::uint8_t address, std::uint8_t header) {
        TCcFrame reply;
        if (!transact(address, static_cast<Header>(header), reply)) return std::nullopt;
        if (reply.Count > 0) m_result.bytesOnLine += reply.Count + 1;
        if (reply.Status != lsAck) return std::nullopt;
        return std::vector<std::uint8_t>(reply.Bytes.begin() + 4, reply.Bytes.begin() + reply.Count);
    }

    std::optional<EncryptionSupport> encryption(std::uint8_t address, EmptyReads within) {
        TCcFrame reply;
        const EmptyReads wait = m_link.firstByte;
        m_link.firstByte = within;
        const bool echoed = transact(address, Header::RequestEncryptionSupport, reply,
                                     kEncryptionSupportRequest.data(), kEncryptionSupportRequest.size());
        m_link.firstByte = wait;
        if (!echoed) return std::nullopt;
        if (reply.Count > 0) m_result.bytesOnLine += reply.Count + 1;
        if (reply.Status != lsAck) return std::nullopt;
        return DecodeEncryptionSupport(reply.Bytes.data() + 4, reply.Count - 4u);
    }

    void readIdentity(DeviceIdentity& d) {
        ReadIdentity(d, [this, &d](std::uint8_t header) { return ask(d.address, header); });
    }

private:
    static constexpr int kSilentEchoesLost = 3;

    Link& m_link;
    ScanResult& m_result;
    int m_silentEchoes = 0;
};

}  // namespace

void ReadIdentity(DeviceIdentity& d, const IdentityQuestion& question) {
    const auto ask = [&question](Header header) { return question(ToByte(header)); };
    const auto text = [&ask](Header header) -> std::optional<std::string> {
        const auto data = ask(header);
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    };
    d.category = text(Header::RequestEquipmentCategoryId);
    d.manufacturer = text(Header::RequestManufacturerId);
    d.product = text(Header::RequestProductCode);
    d.buildCode = text(Header::RequestBuildCode);
    if (const auto serial = ask(Header::RequestSerialNumber); serial && serial->size() == 3)
        d.serial = (*serial)[0] | ((*serial)[1] << 8) | ((*serial)[2] << 16);
    d.softwareRevision = text(Header::RequestSoftwareRevision);
    if (const auto comms = ask(Header::RequestCommsRevision); comms && comms->size() == 3)
        d.commsRevision = std::array<std::uint8_t, 3>{(*comms)[0], (*comms)[1], (*comms)[2]};
}

const char* FormName(ChecksumForm form) {
    return form == ChecksumForm::Crc16 ? "crc16" : "sum8";
}

ScanResult ScanBus(Link& link, const ScanSettings& settings) {
    const LinkSettings restore(link);
    const EmptyReads standardFirstByte = link.firstByte;
    ScanResult result;
    Scanner scanner(link, result);
    std::vector<DeviceIdentity> found;

    if (!settings.sweep) {
        for (const ChecksumForm form : settings.pollForms) {
            link.checksum = form;
            for (const std::uint8_t address : scanner.addressPoll()) {
                // Two answers at one moment mix into a byte that may name nobody: the address is
                // taken once a simple poll to it is answered.
                link.firstByte = standardFirstByte;
                const bool answered = scanner.answers(address);
                if (result.lineLost) break;
                if (answered) found.push_back(Found(address, form));
            }
            if (result.lineLost) break;
        }
    }

    if (found.empty() && !result.lineLost) {
        result.swept = true;
        // The timeout ends at the read after the limit, each read waiting up to 1 ms.
        const EmptyReads sweepWait{std::max(settings.sweepTimeoutMs, 1) - 1, 1};
        for (int address = kFirstDeviceAddress; address <= 255 && !result.lineLost; ++address) {
            for (const ChecksumForm form : settings.sweepForms) {
                link.checksum = form;
                link.firstByte = sweepWait;
                if (scanner.answers(static_cast<std::uint8_t>(address))) {
                    found.push_back(Found(static_cast<std::uint8_t>(address), form));
                    break;
                }
                if (result.lineLost) break;
                if (form != ChecksumForm::Crc16 || !BillValidatorAddress(address)) continue;
                if (auto support = scanner.encryption(static_cast<std::uint8_t>(address), sweepWait);
                    support && support->protocolLevel != 0) {
                    DeviceIdentity device = Found(static_cast<std::uint8_t>(address), form);
                    device.encryption = support;
                    found.push_back(device);
                    break;
                }
            }
        }
    }

    // Identity questions get the full wait: a device may take its time over them.
    link.firstByte = standardFirstByte;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    for (DeviceIdentity& device : found) {
        if (result.lineLost) break;
        link.checksum = device.checksum;
        // A device that answered only 111 will not answer who it is without its code.
        const bool locked = device.encryption.has_value();
        if (!locked) {
            device.encryption = scanner.encryption(device.address, kEncryptionSupportWait);
            scanner.readIdentity(device);
        }
        result.devices.push_back(device);
    }
    if (!result.lineLost) return result;
    // Devices found but never asked are still found; their fields stay missing.
    for (const DeviceIdentity& device : found)
        if (std::none_of(result.devices.begin(), result.devices.end(), [&](const auto& d) {
                return d.address == device.address && d.checksum == device.checksum;
            }))
            result.devices.push_back(device);
    return result;
}

}  // namespace cctalk
