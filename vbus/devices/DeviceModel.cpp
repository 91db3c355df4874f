#include "vbus/devices/DeviceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

#include "cctalk/EncryptionSupport.h"
#include "cctalk/Frame.h"
#include "cctalk/Header.h"
#include "vbus/devices/DeviceKinds.h"

namespace vbus {

using cctalk::Header;
using cctalk::Is;
using cctalk::ToByte;

Identity MakeIdentity(std::string category, std::string product, std::uint32_t serial,
                      std::uint8_t databaseVersion) {
    Identity id;
    id.category = std::move(category);
    id.product = std::move(product);
    id.serial = serial;
    // Each kind's serial numbers start with its own number; its build and software revision
    // follow from it, so a scan of the bus shows every kind with values of its own.
    const unsigned family = serial >> 16;
    id.buildCode = "VB" + std::string(family < 10 ? "0" : "") + std::to_string(family);
    id.softwareRevision = "1." + std::to_string(family / 10) + "." + std::to_string(family % 10);
    id.databaseVersion = databaseVersion;
    return id;
}

const std::vector<OptionalGroup>& OptionalGroups() {
    using H = Header;
    static const std::vector<OptionalGroup> groups{
        {"storage", {H::RequestDataStorageAvailability, H::ReadDataBlock, H::WriteDataBlock}},
        {"dates", {H::RequestCreationDate, H::RequestLastModificationDate, H::RequestBaseYear}},
        {"pin", {H::EnterPinNumber, H::EnterNewPinNumber}},
        {"baud", {H::SwitchBaudRate}},
        {"address", {H::AddressChange, H::AddressRandom}},
        {"sorter",
         {H::ModifySorterOverrideStatus, H::RequestSorterOverrideStatus, H::ModifySorterPaths,
          H::RequestSorterPaths, H::ModifyDefaultSorterPath, H::RequestDefaultSorterPath}},
        {"audit",
         {H::RequestInsertionCounter, H::RequestAcceptCounter, H::RequestRejectCounter,
          H::RequestFraudCounter}},
        {"teach", {H::TeachModeControl, H::RequestTeachStatus, H::ModifyCoinId}},
        {"accept_limit", {H::SetAcceptLimit}},
    };
    return groups;
}

Answer Ack(Bytes data) {
    return Answer{ToByte(Header::Ack), std::move(data)};
}
Answer Nak() {
    return Answer{ToByte(Header::Nak), {}};
}
Answer Busy() {
    return Answer{ToByte(Header::Busy), {}};
}

namespace {

// A request from a frame that holds, whole and alone, in the form it was read in.
std::optional<Request> RequestOf(const cctalk::ParsedFrame& f, std::span<const std::uint8_t> frame) {
    if (!f.exactly(frame)) return std::nullopt;
    // No source travels in the CRC-16 form; such a device answers the host.
    if (*f.holds == cctalk::ChecksumForm::Crc16)
        return Request{f.destination, cctalk::kHostAddress, f.header, f.data, true};
    return Request{f.destination, f.sourceOrCrcLow, f.header, f.data};
}

}  // namespace

std::optional<Request> ParseRequestIn(std::span<const std::uint8_t> frame, bool crc16) {
    return RequestOf(
        cctalk::ParseFrame(frame, crc16 ? cctalk::ChecksumForm::Crc16 : cctalk::ChecksumForm::Sum8), frame);
}

std::optional<Request> ParseRequest(std::span<const std::uint8_t> frame) {
    return RequestOf(cctalk::ParseFrame(frame, cctalk::kEitherForm), frame);
}

Bytes BuildFrame(std::uint8_t destination, std::uint8_t source, std::uint8_t header,
                 std::span<const std::uint8_t> data) {
    Bytes frame(data.size() + 5);
    frame[0] = destination;
    frame[1] = static_cast<std::uint8_t>(data.size());
    frame[2] = source;
    frame[3] = header;
    std::copy(data.begin(), data.end(), frame.begin() + 4);
    cctalk::SealFrame(frame, cctalk::ChecksumForm::Sum8);
    return frame;
}

std::uint64_t TicksDue(double& nextMs, double periodMs, double nowMs) {
    if (!(periodMs > 0) || !(nextMs <= nowMs)) return 0;
    // Far more ticks than anyone counts, and still exact in a double.
    constexpr double kMostTicks = 1e15;
    const double ticks = std::min(std::floor((nowMs - nextMs) / periodMs), kMostTicks) + 1;
    nextMs += ticks * periodMs;
    // A period too small to move a time this large (or a rounding short of it) ends here.
    if (!(nextMs > nowMs)) nextMs = std::nextafter(nowMs, std::numeric_limits<double>::infinity());
    return static_cast<std::uint64_t>(ticks);
}

Bytes BuildCrc16Frame(std::uint8_t destination, std::uint8_t header, std::span<const std::uint8_t> data) {
    Bytes frame = BuildFrame(destination, 0, header, data);
    cctalk::SealFrame(frame, cctalk::ChecksumForm::Crc16);
    return frame;
}

Bytes LowFirst(std::uint64_t value, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::uint32_t LowFirstValue(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::string HexText(const Bytes& bytes) {
    std::string text;
    char buffer[4];
    for (auto b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        text += buffer;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

std::uint8_t NextEventCounter(std::uint8_t counter) {
    return counter == 255 ? 1 : static_cast<std::uint8_t>(counter + 1);
}

DeviceModel::DeviceModel(std::string kind, std::uint8_t address, Identity identity, unsigned seed)
    : m_kind(std::move(kind)),
      m_groups(KindGroups(m_kind)),
      m_address(address),
      m_identity(std::move(identity)),
      m_random(seed),
      m_addressRandom(seed),
      m_clashRandom(seed + 252u) {}

void DeviceModel::seedAddressRandom(unsigned busSeed, std::size_t place) {
    std::seed_seq seq{busSeed, static_cast<unsigned>(place), 250u};
    m_addressRandom.seed(seq);
    std::seed_seq clash{busSeed, static_cast<unsigned>(place), 252u};
    m_clashRandom.seed(clash);
}

int DeviceModel::clashSlot() {
    return std::uniform_int_distribution<int>(0, 255)(m_clashRandom);
}

bool DeviceModel::answers(const std::string& group) const {
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end() &&
           std::find(m_silent.begin(), m_silent.end(), group) == m_silent.end();
}

bool DeviceModel::setAnswered(const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (std::find(m_groups.begin(), m_groups.end(), name) == m_groups.end()) return false;
    m_silent.clear();
    for (const auto& group : m_groups)
        if (std::find(names.begin(), names.end(), group) == names.end()) m_silent.push_back(group);
    return true;
}

bool DeviceModel::silenced(std::uint8_t header) const {
    const auto& all = OptionalGroups();
    return std::any_of(m_silent.begin(), m_silent.end(), [&](const std::string& name) {
        const auto group =
            std::find_if(all.begin(), all.end(), [&](const OptionalGroup& g) { return g.name == name; });
        return group != all.end() && std::any_of(group->headers.begin(), group->headers.end(),
                                                 [&](Header h) { return Is(header, h); });
    });
}

bool DeviceModel::reshapeStorage(DataStorage storage) {
    if (!m_storage) return false;
    declareStorage(storage);
    return true;
}

void DeviceModel::declareStorage(DataStorage storage) {
    m_storage = storage;
    m_stored.assign(std::size_t(storage.blocks) * storage.bytesPerBlock, 0);
}

void DeviceModel::powerUp(double nowMs) {
    m_pinEntered = false;
    m_code = m_storedCode;
    m_baudRate = 0;
    if (m_storage && m_storage->memoryType <= 1) std::fill(m_stored.begin(), m_stored.end(), 0);
    reset(nowMs);
}

std::uint32_t DeviceModel::romChecksum() const {
    // FNV-1a over what makes the device what it is: a stable value of its own for each device.
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](const std::string& text) {
        for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
        hash = (hash ^ 0xFF) * 16777619u;
    };
    mix(m_kind);
    mix(m_identity.product);
    mix(m_identity.softwareRevision);
    mix(m_identity.buildCode);
    mix(std::to_string(m_identity.serial) + "/" + std::to_string(m_dataRevision));
    return hash;
}

namespace {

// The commands a set PIN guards: those that change what the device takes, pays or stores, or where
// it answers.
bool Protected(std::uint8_t header) {
    static constexpr Header kGuarded[] = {Header::ModifyInhibitStatus, Header::ModifyMasterInhibitStatus,
                                          Header::ModifySorterPaths,   Header::ModifyCoinId,
                                          Header::DispenseHopperCoins, Header::WriteDataBlock,
                                          Header::AddressChange,       Header::EnterNewPinNumber};
    return std::any_of(std::begin(kGuarded), std::end(kGuarded), [&](Header h) { return Is(header, h); });
}

// Dates in the public RTBY form: day in bits 0-4, month in 5-8, years after the base year in 9-13.
constexpr int kBaseYear = 2020;
Bytes DateCode(int year, int month, int day) {
    return LowFirst(static_cast<std::uint64_t>((year - kBaseYear) << 9 | month << 5 | day), 2);
}

}  // namespace

std::optional<Answer> DeviceModel::handleStorage(const Request& request) {
    if (!m_storage) return std::nullopt;
    const DataStorage& st = *m_storage;
    const auto& d = request.data;
    switch (static_cast<Header>(request.header)) {
        case Header::RequestDataStorageAvailability:
            return Ack({st.memoryType, st.blocks, st.bytesPerBlock, st.blocks, st.bytesPerBlock});
        case Header::ReadDataBlock: {
            if (d.size() != 1 || d[0] >= st.blocks) return Nak();
            const auto at = m_stored.begin() + d[0] * st.bytesPerBlock;
            return Ack(Bytes(at, at + st.bytesPerBlock));
        }
        case Header::WriteDataBlock:
            if (d.size() != 1u + st.bytesPerBlock || d[0] >= st.blocks) return Nak();
            std::copy(d.begin() + 1, d.end(), m_stored.begin() + d[0] * st.bytesPerBlock);
            return Ack();
        case Header::CalculateRomChecksum:
            return Ack(LowFirst(romChecksum(), 4));
        case Header::RequestCreationDate:
            return Ack(DateCode(2024, 3, 15));
        case Header::RequestLastModificationDate:
            return Ack(DateCode(2025, 6, 1));
        case Header::RequestBaseYear:
            return Ack(TextBytes(std::to_string(kBaseYear)));
        default:
            return std::nullopt;
    }
}

std::string DeviceModel::status(double) {
    return m_kind + "@" + std::to_string(m_address) + " fault " + std::to_string(m_faultCode);
}

bool DeviceModel::accepts(std::span<const std::uint8_t> frame) const {
    return clearOf(frame).has_value();
}

std::optional<Bytes> DeviceModel::clearOf(std::span<const std::uint8_t> frame) const {
    if (ParseRequestIn(frame, m_crc16)) return Bytes(frame.begin(), frame.end());
    if (!m_code || !m_crc16) return std::nullopt;
    Bytes plain(frame.begin(), frame.end());
    cctalk::DecryptFrame(plain.data(), plain.size(), *m_code);
    if (!ParseRequestIn(plain, true)) return std::nullopt;
    return plain;
}

Bytes DeviceModel::frameReply(std::uint8_t destination, const Answer& answer) const {
    return m_crc16 ? BuildCrc16Frame(destination, answer.header, answer.data)
                   : BuildFrame(destination, m_address, answer.header, answer.data);
}

Bytes DeviceModel::reply(std::span<const std::uint8_t> frame, double nowMs) {
    if (!m_code || !m_crc16) return replyClear(frame, nowMs);
    const auto clear = ParseRequestIn(frame, true);
    if (clear && Is(clear->header, Header::RequestEncryptionSupport)) return replyClear(frame, nowMs);
    // Anything else in clear deciphers to a frame that fails its CRC, as on a real device.
    Bytes plain(frame.begin(), frame.end());
    cctalk::DecryptFrame(plain.data(), plain.size(), *m_code);
    // The answer to 137 still goes under the code the request came in.
    const cctalk::EncryptionCode code = *m_code;
    Bytes bytes = replyClear(plain, nowMs);
    // A bare address answers an address poll; there is nothing in it to encipher.
    if (bytes.size() > 1) cctalk::EncryptFrame(bytes.data(), bytes.size(), code);
    return bytes;
}

Bytes DeviceModel::replyClear(std::span<const std::uint8_t> frame, double nowMs) {
    auto request = ParseRequestIn(frame, m_crc16);
    if (!request) return {};
    const bool poll = cctalk::IsAddressFinding(request->header);
    // Address 0 reaches every device, but only the two address-finding headers and address random
    // are taken there (every device answers a broadcast randomise at once, as the standard warns).
    const bool broadcast = poll || Is(request->header, Header::AddressRandom);
    if (request->destination != m_address && !(broadcast && request->destination == 0)) return {};
    if (poll) return Bytes{m_address};

    m_extraDelayMs = 0;
    // The headers of a group left out go unanswered, as headers the device does not know.
    if (silenced(request->header)) return {};
    if (locked() && Protected(request->header)) return {};
    std::optional<std::uint8_t> moveTo;
    std::optional<int> switchTo;
    // Without the maker's key no dispense is ever authorised.
    if (m_commandLevel != 0 && Is(request->header, Header::DispenseHopperCoins)) return {};
    auto answer = handleCore(*request, nowMs, moveTo, switchTo);
    if (!answer) answer = handle(*request, nowMs);
    if (!answer) return {};
    if (m_commandLevel != 0 && Is(request->header, Header::TestHopper) && Is(answer->header, Header::Ack)) {
        if (answer->data.size() < 3) answer->data.resize(3);
        answer->data[2] |= cctalk::kHopperEncryptionEnabledBit;
    }
    if (answer->data.size() > 255) answer->data.resize(255);
    // A device that changes its address still answers from the old one; the next frame finds it moved.
    Bytes bytes = frameReply(request->source, *answer);
    if (moveTo) m_address = *moveTo;
    // The ACK goes at the old rate; the device listens at the new one from the next frame.
    if (switchTo) m_baudRate = *switchTo;
    return bytes;
}

std::optional<Answer> DeviceModel::switchBaud(const Request& request, std::optional<int>& switchTo) const {
    // The public rate codes; a simulated device takes the ones a host's serial port can set.
    static constexpr int kRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
    constexpr std::uint8_t kFastest = std::size(kRates) - 1;
    const auto& d = request.data;
    if (d.size() != 2) return Nak();
    const bool known = d[1] <= kFastest;
    switch (d[0]) {
        case 0: {
            std::uint8_t code = 1;
            for (std::uint8_t c = 0; c <= kFastest; ++c)
                if (kRates[c] == m_baudRate) code = c;
            return Ack({code});
        }
        case 1:
            if (!known) return Nak();
            switchTo = kRates[d[1]];
            return Ack();
        case 2:
            return Ack({kFastest});
        case 3:
            return known ? Ack() : Nak();
        default:
            return Nak();
    }
}

std::optional<Answer> DeviceModel::handleEncryption(const Request& request) {
    // A device with no encryption of either kind is one from before 111 and stays silent.
    if (!m_code && m_commandLevel == 0) return std::nullopt;
    switch (static_cast<Header>(request.header)) {
        case Header::RequestEncryptionSupport: {
            constexpr std::uint8_t kPacketKeyBits = 24, kDesBits = 64;
            const bool command = m_commandLevel != 0;
            // Protocol level, command level, key sizes and block size, normal mode; the key bytes
            // are zeros outside trusted key exchange mode.
            Bytes data{std::uint8_t(m_code ? 1 : 0),
                       m_commandLevel,
                       std::uint8_t(m_code ? kPacketKeyBits : 0),
                       std::uint8_t(command ? kDesBits : 0),
                       std::uint8_t(command ? kDesBits : 0),
                       0};
            data.resize(17, 0);
            return Ack(std::move(data));
        }
        case Header::SwitchEncryptionCode: {
            if (!m_code) return std::nullopt;
            if (request.data.size() != 3) return Nak();
            const auto code = cctalk::EncryptionCode::fromBcd(request.data.data());
            if (!code) return Nak();
            m_code = *code;
            return Ack();
        }
        case Header::StoreEncryptionCode:
            if (!m_code) return std::nullopt;
            m_storedCode = m_code;
            return Ack();
        default:
            return std::nullopt;
    }
}

std::optional<Answer> DeviceModel::handleCore(const Request& request, double nowMs,
                                              std::optional<std::uint8_t>& moveTo,
                                              std::optional<int>& switchTo) {
    const Identity& id = m_identity;
    switch (static_cast<Header>(request.header)) {
        case Header::FactorySetupAndTest:
            return Ack(Bytes(request.data.begin(), request.data.end()));
        case Header::SimplePoll:
            return Ack();
        case Header::AddressChange: {
            // 0 is the broadcast address and 1 the host's own: a device never takes either.
            if (request.data.size() != 1 || request.data[0] < 2) return Nak();
            moveTo = request.data[0];
            return Ack();
        }
        case Header::AddressRandom: {
            std::uniform_int_distribution<int> pick(2, 255);
            int next = pick(m_addressRandom);
            while (next == m_address) next = pick(m_addressRandom);
            moveTo = static_cast<std::uint8_t>(next);
            return Ack();
        }
        case Header::RequestPollingPriority:
            if (!m_polling) return std::nullopt;
            return Ack({m_polling->first, m_polling->second});
        case Header::RequestManufacturerId:
            return Ack(TextBytes(id.manufacturer));
        case Header::RequestEquipmentCategoryId:
            return Ack(TextBytes(id.category));
        case Header::RequestProductCode:
            return Ack(TextBytes(id.product));
        case Header::RequestDatabaseVersion:
            return Ack({id.databaseVersion});
        case Header::RequestSerialNumber:
            return Ack(LowFirst(id.serial, 3));
        case Header::RequestSoftwareRevision:
            return Ack(TextBytes(id.softwareRevision));
        case Header::RequestBuildCode:
            return Ack(TextBytes(id.buildCode));
        case Header::RequestAddressMode:
            return Ack({id.addressMode});
        case Header::RequestCommsRevision:
            return Ack({id.commsRelease, id.commsMajor, id.commsMinor});
        case Header::PerformSelfCheck:
            return Ack({m_faultCode});
        case Header::SwitchBaudRate:
            return switchBaud(request, switchTo);
        case Header::EnterPinNumber:
            // Always an ACK, a wrong PIN only later, so that searching for it takes long.
            if (request.data.size() != 4) return Nak();
            m_pinEntered = LowFirstValue(request.data) == m_pin;
            if (!m_pinEntered) m_extraDelayMs = kWrongPinDelayMs;
            return Ack();
        case Header::EnterNewPinNumber:
            // A new PIN other than zero locks the device until it is entered; zero turns the PIN off.
            if (request.data.size() != 4) return Nak();
            setPin(LowFirstValue(request.data));
            return Ack();
        case Header::RequestEncryptionSupport:
        case Header::SwitchEncryptionCode:
        case Header::StoreEncryptionCode:
            return handleEncryption(request);
        case Header::ResetDevice:
            m_pinEntered = false;
            if (m_storage && m_storage->memoryType == 0) std::fill(m_stored.begin(), m_stored.end(), 0);
            reset(nowMs);
            return Ack();
        default:
            return handleStorage(request);
    }
}

}  // namespace vbus
