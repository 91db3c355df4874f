#include "serial/Sio.h"

#include <chrono>
#include <thread>

namespace serial {

int BaudRateOfCode(int code) {
    static constexpr int kRates[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (code < 0 || code >= static_cast<int>(std::size(kRates))) return -1;
    return kRates[code];
}

int BaudCodeOfRate(long long rate) {
    for (int code = 0; BaudRateOfCode(code) > 0; ++code)
        if (BaudRateOfCode(code) == rate) return code;
    return -1;
}

struct Sio::Port {
    std::unique_ptr<Line> line;
    int writeMode = 0;  // parameter 'W'
    bool dtr = false;
    bool rts = false;
    int rate = 9600;  // every line starts at ccTalk's own rate and keeps the last one set
};

Sio::Sio(LineFactory factory) : m_factory(std::move(factory)) {}

Sio::~Sio() {
    for (auto& [number, port] : m_ports)
        if (port->line) port->line->close();
}

Sio::Port* Sio::portOf(int port) {
    if (port < 0 || port >= kMaxPorts) return nullptr;
    auto it = m_ports.find(port);
    if (it == m_ports.end()) {
        auto created = std::make_unique<Port>();
        if (m_factory) created->line = m_factory(port);
        it = m_ports.emplace(port, std::move(created)).first;
    }
    return it->second.get();
}

Line* Sio::line(int port) {
    Port* p = portOf(port);
    return p ? p->line.get() : nullptr;
}

bool Sio::isOpen(int port) {
    const Line* l = line(port);
    return l && l->isOpen();
}

namespace {
// The port's line when it is open; every operation but SioReset and SioDone needs one.
Line* openLine(Line* line) {
    return line && line->isOpen() ? line : nullptr;
}
}  // namespace

int Sio::SioDone(int port) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    if (p->line) p->line->close();
    return 0;
}

int Sio::SioReset(int port, int rxQueueSize, int txQueueSize) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    if (rxQueueSize < 0 || txQueueSize < 0) return IE_BADPARM;
    // The queue sizes only matter to a driver with fixed buffers; both lines grow as needed.
    if (!p->line || !p->line->open()) return IE_NOPEN;
    p->writeMode = 0;
    p->dtr = p->rts = false;
    return 0;
}

int Sio::SioBaud(int port, int baudCode) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    const int rate = BaudRateOfCode(baudCode);
    if (rate < 0 || !line->setBaudRate(rate)) return IE_BAUDRATE;
    p->rate = rate;
    return 0;
}

int Sio::baudRate(int port) {
    const Port* p = portOf(port);
    return p ? p->rate : 0;
}

int Sio::SioParms(int port, int parity, int stopBits, int dataBits) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    if (parity < 0 || parity > 4 || stopBits < 0 || stopBits > 2 || dataBits < 5 || dataBits > 8)
        return IE_BADPARM;
    return line->setFrame(parity, stopBits, dataBits) ? 0 : IE_BADPARM;
}

namespace {
// 'S' set, 'C' clear, 'R' read. The line may refuse to drive the signal (a pseudo-terminal has
// none); the requested state is still what 'R' reports.
int controlLine(Line* line, bool& state, char command, bool (Line::*set)(bool)) {
    switch (command) {
        case 'S':
        case 'C':
            state = command == 'S';
            (line->*set)(state);
            return 0;
        case 'R':
            return state ? 1 : 0;
        default:
            return IE_BADPARM;
    }
}
}  // namespace

int Sio::SioDTR(int port, char command) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    return controlLine(line, p->dtr, command, &Line::setDtr);
}

int Sio::SioRTS(int port, char command) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    return controlLine(line, p->rts, command, &Line::setRts);
}

int Sio::SioSetInteger(int port, char parameter, int value) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    if (!openLine(p->line.get())) return IE_OPEN;
    if (parameter != 'W' || (value != 0 && value != 1)) return IE_BADPARM;
    p->writeMode = value;
    return 0;
}

int Sio::SioPuts(int port, const std::uint8_t* buffer, int count) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    if (count < 0 || (count > 0 && !buffer)) return IE_BADPARM;
    if (count == 0) return 0;
    return line->write(buffer, count, p->writeMode == 1);
}

int Sio::SioPutc(int port, std::uint8_t byte) {
    return SioPuts(port, &byte, 1);
}

int Sio::SioGetc(int port) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    const int byte = line->readByte();
    return byte < 0 ? IE_NOBYTE : byte;
}

int Sio::SioRxClear(int port) {
    Port* p = portOf(port);
    if (!p) return IE_BADID;
    Line* line = openLine(p->line.get());
    if (!line) return IE_OPEN;
    line->clearInput();
    return 0;
}

void Sio::SioWaitRx(int port, int ms) {
    if (ms <= 0) return;
    // A line that is not open still takes its time, so a transaction on a port that failed to
    // open lasts as long as one on a silent line.
    Port* p = portOf(port);
    if (p && p->line) {
        p->line->waitForByte(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace serial
