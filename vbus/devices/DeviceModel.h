#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cctalk/Header.h"
#include "cctalk/PacketCipher.h"

namespace vbus {

using Bytes = std::vector<std::uint8_t>;

// One request as a device sees it, taken from a whole frame.
struct Request {
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::uint8_t header = 0;
    std::span<const std::uint8_t> data;
    bool crc16 = false;  // came in the CRC-16 form, whose source position holds no address
};

// What a device says about itself in answer to the identification headers.
struct Identity {
    std::string manufacturer = "VBS";
    std::string category = "Unknown";
    std::string product = "VBUS";
    std::string softwareRevision = "1.0.0";
    std::string buildCode = "VB01";
    std::uint32_t serial = 0;  // three bytes on the line, least significant first
    std::uint8_t databaseVersion = 0;
    std::uint8_t addressMode = 0x42;  // address kept in RAM, changeable over the bus until power-down
    std::uint8_t commsRelease = 1, commsMajor = 4, commsMinor = 2;
};

// The address mode (169) of a device that keeps an address moved over the bus across a restart:
// stored in EEPROM, changeable over the bus for good.
constexpr std::uint8_t kAddressKept = 0x04 | 0x80;

// An optional command group: a name a profile uses and the headers that answer or fall silent with it.
struct OptionalGroup {
    std::string name;
    std::vector<cctalk::Header> headers;
};
// Every optional group a kind may have, each header in one group only.
const std::vector<OptionalGroup>& OptionalGroups();

// The identity of a simulated device: the shared defaults with its own category, product and serial.
Identity MakeIdentity(std::string category, std::string product, std::uint32_t serial,
                      std::uint8_t databaseVersion = 0);

// The header and data of a framed reply; the frame around them is built by DeviceModel.
struct Answer {
    std::uint8_t header = 0;
    Bytes data;
};

// Host data a device keeps for the host (216/215/214): memory type as the public table numbers it
// (0 lost on reset, 1 lost on power-down, 2 and 3 kept), and blocks of a fixed size both ways.
struct DataStorage {
    std::uint8_t memoryType = 2;
    std::uint8_t blocks = 4;
    std::uint8_t bytesPerBlock = 16;
};

Answer Ack(Bytes data = {});
Answer Nak();
Answer Busy();

// A simulated device: a function from one request frame to its reply bytes, with its own state.
// Time comes from the caller so that anything that happens over time (coins paid out, credits
// coming in, keys pressed) follows the clock of whoever drives the model.
class DeviceModel {
public:
    DeviceModel(std::string kind, std::uint8_t address, Identity identity, unsigned seed);
    virtual ~DeviceModel() = default;
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    // The reply to one whole frame (destination .. checksum) at time nowMs: a framed reply, one bare
    // address byte for address poll and clash, or nothing (wrong address, bad frame, unknown header).
    Bytes reply(std::span<const std::uint8_t> frame, double nowMs);

    const std::string& kind() const { return m_kind; }
    std::uint8_t address() const { return m_address; }
    void setAddress(std::uint8_t address) { m_address = address; }
    const Identity& identity() const { return m_identity; }
    void setSerial(std::uint32_t serial) { m_identity.serial = serial; }
    void setIdentity(Identity identity) { m_identity = std::move(identity); }
    // Whether the device keeps host data (216/215/214); only then can its shape be changed.
    bool keepsHostData() const { return m_storage.has_value(); }
    // Another shape for the host data, emptied; false for a device that keeps none.
    bool reshapeStorage(DataStorage storage);
    // A device in the CRC-16 form takes and sends only frames in that form, and ignores 8-bit ones.
    bool crc16() const { return m_crc16; }
    void setCrc16(bool crc16) { m_crc16 = crc16; }
    // Whether the frame holds in the device's checksum form.
    bool accepts(std::span<const std::uint8_t> frame) const;
    // A framed reply in the device's form, from its address to the destination.
    Bytes frameReply(std::uint8_t destination, const Answer& answer) const;
    double responseDelayMs() const { return m_responseDelayMs; }
    void setResponseDelayMs(double ms) { m_responseDelayMs = ms; }

    // The optional groups this device's kind has, and whether one of them is answered; a group left
    // out gets no reply to any of its headers, as an unknown header gets none.
    const std::vector<std::string>& groups() const { return m_groups; }
    bool answers(const std::string& group) const;
    // Only these of the device's groups are answered; false, and nothing changed, for a name that is
    // not one of its groups.
    bool setAnswered(const std::vector<std::string>& names);

    // A line about the device's state for the bus log, or empty.
    virtual std::string describe() const { return {}; }
    // The device's whole state at nowMs in one line, for the control socket's status.
    virtual std::string status(double nowMs);

    // The PIN (218/219); 0 for none. While one is set and has not been entered since the last reset,
    // every protected command goes unanswered.
    void setPin(std::uint32_t pin) {
        m_pin = pin;
        m_pinEntered = false;
    }
    bool locked() const { return m_pin != 0 && !m_pinEntered; }
    // Time the last reply waits beyond the response delay (a wrong PIN is answered slowly), taken once.
    double takeExtraDelayMs() { return std::exchange(m_extraDelayMs, 0.0); }
    // How much longer a wrong PIN's ACK takes, so guessing costs time.
    static constexpr double kWrongPinDelayMs = 200;

    // The rate the device listens and answers at after a switch (113); 0 while it keeps the line's.
    int baudRate() const { return m_baudRate; }
    // Whether the device hears a host whose port runs at hostRate (0: not known, heard).
    bool hears(int hostRate) const { return m_baudRate == 0 || hostRate == 0 || hostRate == m_baudRate; }
    // Back to the line's rate, as after a power cycle (the control socket's "reset-baud ADDR").
    void resetBaud() { m_baudRate = 0; }

    // Packet encryption of the 1.2 standard (CRC-16 form only): with a code the device answers only
    // frames enciphered with it, and in cipher, except 111, which it answers in clear as the
    // standard promises. 137 switches the code and 136 keeps it over a power cycle.
    void setPacketCode(const cctalk::EncryptionCode& code) { m_code = m_storedCode = code; }
    bool encrypted() const { return m_code.has_value(); }
    // Command encryption as 111 numbers it (101 DES, ...): the dispense (167) then needs the
    // maker's key, which nobody here has, so it goes unanswered; 163 says encryption is enabled.
    void setCommandLevel(std::uint8_t level) { m_commandLevel = level; }
    // The frame as the device reads it: deciphered when it has a code and the frame does not hold
    // in clear; nullopt when it does not hold either way.
    std::optional<Bytes> clearOf(std::span<const std::uint8_t> frame) const;

    // The fault code the self-check (232) reports, 0 for none.
    std::uint8_t faultCode() const { return m_faultCode; }
    void setFaultCode(std::uint8_t code) { m_faultCode = code; }
    // The generator behind address random (250), drawn from the bus's seed and the device's place on
    // the bus, so devices that share an address draw apart; until then, from the device's own seed.
    void seedAddressRandom(unsigned busSeed, std::size_t place);
    // The slot (0..255, of 4 ms each) after which this device answers an address clash poll (252),
    // drawn from a generator of its own, so devices at one address answer at moments of their own.
    int clashSlot();
    // Power off and on again: the state after start, as the reset header (1) gives it.
    void powerUp(double nowMs);
    // The ROM checksum (197): fixed for the device, moved by every change to its own data.
    std::uint32_t romChecksum() const;

protected:
    // The device's own headers; nullopt for a header it does not know (no reply at all).
    virtual std::optional<Answer> handle(const Request& request, double nowMs) = 0;
    // Header 1: back to the state after power-up.
    virtual void reset(double nowMs) { (void)nowMs; }
    // Header 249, for devices that expect to be polled: units code and value.
    void setPollingPriority(std::uint8_t units, std::uint8_t value) { m_polling = {units, value}; }

    std::mt19937& random() { return m_random; }
    // The payment kinds keep host data and answer the ROM checksum and the dates; the others do not.
    void declareStorage(DataStorage storage);
    // The device's own data (a coin's ID, a taught coin) changed: its ROM checksum follows.
    void dataChanged() { ++m_dataRevision; }

private:
    std::optional<Answer> handleStorage(const Request& request);
    std::optional<Answer> switchBaud(const Request& request, std::optional<int>& switchTo) const;
    Bytes replyClear(std::span<const std::uint8_t> frame, double nowMs);
    std::optional<Answer> handleEncryption(const Request& request);
    std::optional<Answer> handleCore(const Request& request, double nowMs,
                                     std::optional<std::uint8_t>& moveTo, std::optional<int>& switchTo);

    // Whether the header belongs to one of the device's groups that is left out.
    bool silenced(std::uint8_t header) const;

    std::string m_kind;
    const std::vector<std::string>& m_groups;
    std::vector<std::string> m_silent;  // of m_groups, those left out
    std::uint8_t m_address;
    Identity m_identity;
    double m_responseDelayMs = 2.0;
    bool m_crc16 = false;
    std::uint8_t m_faultCode = 0;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> m_polling;
    std::mt19937 m_random;
    std::mt19937 m_addressRandom;
    std::mt19937 m_clashRandom;
    std::optional<DataStorage> m_storage;
    Bytes m_stored;
    std::uint32_t m_dataRevision = 0;
    std::uint32_t m_pin = 0;
    bool m_pinEntered = false;
    double m_extraDelayMs = 0;
    int m_baudRate = 0;
    std::optional<cctalk::EncryptionCode> m_code, m_storedCode;
    std::uint8_t m_commandLevel = 0;
};

// Splits a whole frame into a request; nullopt when its length byte is wrong or it holds in
// neither checksum form (the 8-bit sum is tried first).
std::optional<Request> ParseRequest(std::span<const std::uint8_t> frame);
// The same in one form only.
std::optional<Request> ParseRequestIn(std::span<const std::uint8_t> frame, bool crc16);

// A frame with its checksum: destination, N, source, header, data.
Bytes BuildFrame(std::uint8_t destination, std::uint8_t source, std::uint8_t header,
                 std::span<const std::uint8_t> data = {});
inline Bytes BuildFrame(std::uint8_t destination, std::uint8_t source, cctalk::Header header,
                        std::span<const std::uint8_t> data = {}) {
    return BuildFrame(destination, source, cctalk::ToByte(header), data);
}
// A frame in the CRC-16 form: destination, N, CRC low byte, header, data, CRC high byte.
Bytes BuildCrc16Frame(std::uint8_t destination, std::uint8_t header, std::span<const std::uint8_t> data = {});

// How many ticks of a clock with the given period have come by nowMs, the first at nextMs; moves
// nextMs to the first tick after nowMs. It costs the same whatever the count, so a tiny period or a
// long silence never turns into a long loop; 0 for a period that is not positive.
std::uint64_t TicksDue(double& nextMs, double periodMs, double nowMs);

// Little-endian bytes of the low count bytes of value.
Bytes LowFirst(std::uint64_t value, int count);
Bytes TextBytes(const std::string& text);
// The value of little-endian bytes.
std::uint32_t LowFirstValue(std::span<const std::uint8_t> bytes);
// Bytes as hexadecimal pairs with a space between, for the bus log.
std::string HexText(const Bytes& bytes);
// Event counters run 1..255 and then start again at 1; 0 only means "just powered up or reset".
std::uint8_t NextEventCounter(std::uint8_t counter);

}  // namespace vbus
