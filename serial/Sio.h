#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "serial/Line.h"

namespace serial {

// Negative results of the Sio operations.
enum SioError : int {
    IE_BADID = -1,     // port number out of range
    IE_OPEN = -2,      // the port is not open
    IE_NOPEN = -3,     // the device cannot be opened
    IE_BAUDRATE = -4,  // unknown baud-rate code or rate refused
    IE_BADPARM = -5,   // unknown parameter or value
    IE_NOBYTE = -100,  // SioGetc: no byte waiting
};

// Baud-rate codes 0..9 as the port dialog lists them.
int BaudRateOfCode(int code);        // -1 for an unknown code
int BaudCodeOfRate(long long rate);  // -1 for a rate without a code

// The serial library: every operation takes the zero-based port number (COM1 = 0) first.
// Ports 0..255 are accepted; each gets its line from the factory the first time it is used.
class Sio {
public:
    static constexpr int kMaxPorts = 256;

    explicit Sio(LineFactory factory);
    ~Sio();
    Sio(const Sio&) = delete;
    Sio& operator=(const Sio&) = delete;

    int SioDone(int port);
    int SioReset(int port, int rxQueueSize, int txQueueSize);
    int SioBaud(int port, int baudCode);
    int SioParms(int port, int parity, int stopBits, int dataBits);
    int SioDTR(int port, char command);  // 'S' set, 'C' clear, 'R' read
    int SioRTS(int port, char command);
    // 'W': write mode. 1 makes SioPuts and SioPutc wait until the bytes have left for the device;
    // 0 (the default) only queues them.
    int SioSetInteger(int port, char parameter, int value);
    int SioPuts(int port, const std::uint8_t* buffer, int count);
    int SioPutc(int port, std::uint8_t byte);
    int SioGetc(int port);
    int SioRxClear(int port);

    // The wait after an empty read: up to ms milliseconds, ending as soon as a byte is waiting.
    void SioWaitRx(int port, int ms);

    // The line behind a port (created on first use); nullptr for a port number out of range.
    Line* line(int port);
    // Whether the port's line is open. A line closes itself when its device or adapter goes away
    // (an unplugged USB adapter, a killed virtual bus), so every later transaction would fail.
    bool isOpen(int port);
    // The rate the port was last set to (a line starts at 9600); 0 for a port number out of range.
    int baudRate(int port);

private:
    struct Port;
    Port* portOf(int port);

    LineFactory m_factory;
    std::map<int, std::unique_ptr<Port>> m_ports;
};

}  // namespace serial
