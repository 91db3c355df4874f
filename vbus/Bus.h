#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
};

// One answer on its way to the host: bytes, when they start after the request has ended on the
// line, and who sent them.
struct Emission {
    double delayMs = 0;
    Bytes bytes;
    std::string from;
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
    unsigned m_seed;
    int m_hostRate = 0;
    std::mt19937 m_random;
    long long m_framedReplies = 0;
};

// Adds the devices of the default bus.
void AddDefaultDevices(Bus& bus, unsigned seed, const DeviceSettings& settings = {});

// Two devices talking at once: the line is low whenever either drives it low.
void Collide(Bytes& into, const Bytes& other);

std::string Label(const DeviceModel& device);

}  // namespace vbus
