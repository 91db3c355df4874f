#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/DeviceModel.h"

namespace vbus {

// Faults to inject, so that the host's failure paths can be tried on demand.
struct Faults {
    bool noEcho = false;
    int corruptEchoAt = -1;         // position in each request frame whose echo comes back altered
    std::set<std::uint8_t> silent;  // addresses whose devices never answer
    struct HeaderFault {
        std::uint8_t header;
        std::uint8_t address;  // 0: at every address
        std::uint8_t replyHeader;
    };
    std::vector<HeaderFault> headerFaults;  // NAK or BUSY instead of the device's answer
    int badChecksumEvery = 0;               // every k-th framed reply carries a wrong checksum
    std::set<std::uint8_t> brokenHeaders;   // replies to these headers break off halfway
    double byteGapMs = 0;                   // silence between the bytes of every answer
    double lateMs = 0;                      // added to every answer's start
    // Rules of the standard broken on purpose, so a conformance suite can be seen to catch each.
    bool nakUnknown = false;               // a frame the device would leave unanswered gets a NAK
    bool answerBadChecksum = false;        // a frame with a wrong checksum is answered all the same
    bool answerOtherAddress = false;       // a frame to an empty address is answered by the last device
    bool noResync = false;                 // half a frame is kept across a gap of any length
    std::set<std::uint8_t> shortReplies;   // replies to these headers lack their last data byte
    double afterResetMs = 0;               // silence after the ACK to a reset
    int counterAfterReset = -1;            // the event counter a reset leaves, in place of 0
    std::set<std::uint8_t> silentHeaders;  // headers never answered
};

// One answer on its way to the host: bytes, when they start after the request has ended on the
// line, and who sent them.
struct Emission {
    double delayMs = 0;
    Bytes bytes;
    std::string from;
    double lateMs = 0;     // the late fault: added to the start even when answers are not paced
    double byteGapMs = 0;  // silence between the answer's bytes
};

// The devices on the line and the routing of request frames to them.
class Bus {
public:
    explicit Bus(unsigned seed = 1);

    DeviceModel& add(std::unique_ptr<DeviceModel> device);
    // Removes every device at the address; false when there was none.
    bool removeAt(std::uint8_t address);
    DeviceModel* deviceAt(std::uint8_t address) const;
    // The frame as the device at its destination reads it: deciphered for a device with packet
    // encryption; nullopt when no device there takes it.
    std::optional<Bytes> clearAt(std::span<const std::uint8_t> frame) const;
    const std::vector<std::unique_ptr<DeviceModel>>& devices() const { return m_devices; }
    Faults& faults() { return m_faults; }
    // The rate the host's port runs at (0: not known); a device switched to another rate hears it
    // as noise.
    void setHostRate(int rate) { m_hostRate = rate; }
    // The rate of the line itself when it matters (--baud given; 0 otherwise): a device that has not
    // switched hears only a host at that rate.
    void setLineRate(int rate) { m_lineRate = rate; }
    // Whether the device hears the host at the host's present rate.
    bool hears(const DeviceModel& device) const;
    // Called after every address change (251) or address random (250) a device may have answered.
    void setAddressWatch(std::function<void()> watch) { m_addressWatch = std::move(watch); }
    // Faults of one device alone (a profile's), on top of the bus's; they follow it when it moves.
    void setDeviceFaults(const DeviceModel& device, Faults faults);
    // When set, it answers every good frame in place of the devices (a capture played back).
    using Responder = std::function<std::vector<Emission>(std::span<const std::uint8_t> frame, double nowMs)>;
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    // The answers to one whole frame, in the order they go out. Address poll and clash give one
    // bare byte per device; devices that answer at the same moment collide and their bytes mix.
    std::vector<Emission> route(std::span<const std::uint8_t> frame, double nowMs);
    // Every answer to the frame, one after the other: the fake line's frame peer.
    Bytes answer(std::span<const std::uint8_t> frame, double nowMs);

private:
    std::vector<std::unique_ptr<DeviceModel>> m_devices;
    Faults m_faults;
    Responder m_responder;
    std::function<void()> m_addressWatch;
    unsigned m_seed;
    int m_hostRate = 0;
    int m_lineRate = 0;
    std::map<const DeviceModel*, Faults> m_deviceFaults;
    std::map<const DeviceModel*, long long> m_framedReplies;
    // State of the rule-breaking faults: when each address speaks again after a reset, the
    // addresses whose counter has not moved since one, the address last answered.
    std::map<std::uint8_t, double> m_silentUntil;
    std::set<std::uint8_t> m_counterUnmoved;
    std::optional<std::uint8_t> m_lastAnswered;
    // The reply changed by the rule-breaking faults, as the device would frame it.
    Bytes breakRules(DeviceModel& d, const Faults& f, const Request& request,
                     std::span<const std::uint8_t> frame, Bytes bytes, double nowMs);
    // The faults that hold for the device: the bus's, or (put together in merged) the bus's with the
    // device's own on top; copied only for a device that has faults of its own.
    const Faults& faultsOf(const DeviceModel& d, Faults& merged) const;
};

// Adds the devices of the default bus.
void AddDefaultDevices(Bus& bus, unsigned seed, const DeviceSettings& settings = {});

// Two devices talking at once: the line is low whenever either drives it low.
void Collide(Bytes& into, const Bytes& other);

std::string Label(const DeviceModel& device);

}  // namespace vbus
