#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace serial {

// One serial line as the Sio operations see it. Two implementations: the real line over
// QSerialPort (ports, USB adapters, pseudo-terminals) and the fake line of the tests.
class Line {
public:
    virtual ~Line() = default;

    // Opens the device; false when it cannot be opened. Opening an open line reopens it.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open() failed, in words for the operator (reason and remedy); empty when it
    // did not fail or the line cannot tell.
    virtual std::string openFailure() const { return {}; }

    virtual bool setBaudRate(int rate) = 0;
    // parityCode 0 = none, stopCode 0 = one stop bit.
    virtual bool setFrame(int parityCode, int stopCode, int dataBits) = 0;
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;

    // Queues bytes for sending; returns the number queued or -1. With drain set it returns only
    // once the bytes have left for the device (or the line gave up).
    virtual int write(const std::uint8_t* data, int count, bool drain) = 0;
    // The next received byte, or -1 when none is waiting. Never blocks.
    virtual int readByte() = 0;
    virtual void clearInput() = 0;
    // Waits up to ms milliseconds but returns as soon as a byte is waiting.
    virtual void waitForByte(int ms) = 0;
};

using LineFactory = std::function<std::unique_ptr<Line>(int port)>;

}  // namespace serial
