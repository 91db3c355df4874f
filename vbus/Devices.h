#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vbus/DeviceModel.h"
#include "vbus/PaymentDevices.h"

namespace vbus {

// Data memory of 8192 bytes, read and written in blocks addressed high byte first.
class MemoryModule : public DeviceModel {
public:
    static constexpr std::size_t kSize = 8192;
    MemoryModule(std::uint8_t address, unsigned seed);
    std::array<std::uint8_t, kSize>& memory() { return m_memory; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    std::array<std::uint8_t, kSize> m_memory{};
};

// Ten latched output bytes (lamps) and two input bytes.
class LampDriver : public DeviceModel {
public:
    LampDriver(std::uint8_t address, unsigned seed);
    const std::array<std::uint8_t, 10>& outputs() const { return m_outputs; }
    void setInputs(std::uint8_t low, std::uint8_t high) { m_inputs = {low, high}; }
    std::string describe() const override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    std::array<std::uint8_t, 10> m_outputs{};
    std::array<std::uint8_t, 2> m_inputs{};
    std::uint8_t m_testMask = 0;
};

// Eight electromechanical counters; the first four can be read back.
class CounterBank : public DeviceModel {
public:
    CounterBank(std::uint8_t address, unsigned seed);
    const std::array<std::uint32_t, 8>& counters() const { return m_counters; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    std::array<std::uint32_t, 8> m_counters{};
};

// A 1-wire button reader with one key on it: family code, six serial bytes, CRC.
class ButtonReader : public DeviceModel {
public:
    ButtonReader(std::uint8_t address, unsigned seed);
    const std::array<std::uint8_t, 8>& keyId() const { return m_keyId; }

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    std::array<std::uint8_t, 8> m_keyId{};
};

// The CRC of 1-wire ROM codes (polynomial x^8 + x^5 + x^4 + 1, reflected).
std::uint8_t OneWireCrc(const std::uint8_t* data, std::size_t count);

// Key panel of eight keys: codes 9..16 when key 1..8 goes down, 137..144 when it comes up.
// With a script, its codes come one every intervalMs, over and over; without one, a random key
// goes down every intervalMs and comes up holdMs later.
class KeyPanel : public DeviceModel {
public:
    static constexpr std::size_t kMaxPending = 32;
    KeyPanel(std::uint8_t address, unsigned seed, double intervalMs, double holdMs,
             std::vector<std::uint8_t> script);

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;
    void reset(double nowMs) override;

private:
    void update(double nowMs);
    void push(std::uint8_t code);

    double m_intervalMs, m_holdMs;
    std::vector<std::uint8_t> m_script;
    std::size_t m_scriptPos = 0;
    double m_nextPressMs;
    double m_releaseAtMs = -1;
    std::uint8_t m_heldCode = 0;
    std::deque<std::uint8_t> m_pending;
};

// LED display fed whole pictures with header 233 (16, 10 or 2 bytes, by display type).
class LedDisplay : public DeviceModel {
public:
    LedDisplay(std::uint8_t address, unsigned seed);
    const Bytes& picture() const { return m_picture; }
    // The last picture as hexadecimal bytes, for the bus log.
    std::string pictureText() const;
    std::string describe() const override;

protected:
    std::optional<Answer> handle(const Request& request, double nowMs) override;

private:
    Bytes m_picture;
};

// Timing of the devices whose state changes over time.
struct DeviceSettings {
    double hopperCoinMs = 200;
    double coinCreditMs = 2500;
    double billCreditMs = 7000;
    double keyIntervalMs = 1500;
    double keyHoldMs = 300;
    double escrowMs = 30000;              // a bill left in escrow this long goes back
    std::vector<std::uint8_t> keyScript;  // empty: random keys
};

// Kind names accepted by MakeDevice, in the order of the default bus.
const std::vector<std::string>& DeviceKinds();
// nullptr for an unknown kind or an option the kind does not take. Options: "inhibited" for a coin
// acceptor that powers up with everything inhibited; "zeros", "serial" or "simple" for a hopper's
// payout form.
std::unique_ptr<DeviceModel> MakeDevice(const std::string& kind, std::uint8_t address, unsigned seed,
                                        const DeviceSettings& settings = {}, const std::string& option = {});
// Whether MakeDevice takes the option for the kind.
bool DeviceTakesOption(const std::string& kind, const std::string& option);
// The default bus: kind and address of each device, matching the window's default addresses.
const std::vector<std::pair<std::string, std::uint8_t>>& DefaultDevices();

}  // namespace vbus
