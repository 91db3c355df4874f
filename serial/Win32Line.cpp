#include "serial/Win32Line.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "serial/NativeLine.h"
#include "serial/OpenFailure.h"

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

// The system's own words for an error code, on one line.
std::string SystemText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length && text ? std::string(text, length) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    for (char& c : words)
        if (c == '\r' || c == '\n') c = ' ';
    while (!words.empty() && (words.back() == ' ' || words.back() == '.')) words.pop_back();
    return words;
}

OpenFailureKind KindOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_INVALID_NAME:
            return OpenFailureKind::NoDevice;
        // Windows opens a COM port for one program at a time and says "access denied" to the next.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return OpenFailureKind::Busy;
        default:
            return OpenFailureKind::Other;
    }
}

// COM10 and above open only through the device namespace; a full path is used as it is.
std::string PathOf(const std::string& deviceName) {
    if (deviceName.rfind("\\\\", 0) == 0) return deviceName;
    return "\\\\.\\" + deviceName;
}

class Win32Line final : public Line {
public:
    explicit Win32Line(std::string deviceName) : m_deviceName(std::move(deviceName)) {}
    ~Win32Line() override { close(); }

    bool open() override {
        close();
        m_handle = CreateFileA(PathOf(m_deviceName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(m_handle, &dcb)) {
            const DWORD error = GetLastError();
            close();
            return fail(error);
        }
        dcb.BaudRate = static_cast<DWORD>(m_rate);
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = FALSE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!SetCommState(m_handle, &dcb)) {
            const DWORD error = GetLastError();
            close();
            return fail(error);
        }
        m_timeoutMs = -2;
        PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
        m_openFailure.clear();
        return true;
    }

    void close() override {
        if (m_handle != INVALID_HANDLE_VALUE) {
            CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
        m_input.clear();
        m_next = 0;
    }
    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
    std::string openFailure() const override { return m_openFailure; }

    bool setBaudRate(int rate) override {
        if (rate <= 0) return false;
        if (!isOpen()) {
            m_rate = rate;
            return true;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(m_handle, &dcb)) return false;
        dcb.BaudRate = static_cast<DWORD>(rate);
        if (!SetCommState(m_handle, &dcb)) return false;
        m_rate = rate;
        return true;
    }

    bool setFrame(int parityCode, int stopCode, int dataBits) override {
        static constexpr BYTE kParity[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
        static constexpr BYTE kStop[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};
        if (parityCode < 0 || parityCode > 4 || stopCode < 0 || stopCode > 2 || dataBits < 5 || dataBits > 8)
            return false;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!isOpen() || !GetCommState(m_handle, &dcb)) return false;
        dcb.Parity = kParity[parityCode];
        dcb.fParity = parityCode != 0;
        dcb.StopBits = kStop[stopCode];
        dcb.ByteSize = static_cast<BYTE>(dataBits);
        return SetCommState(m_handle, &dcb) != 0;
    }

    // Some drivers (and Wine on a pseudo-terminal) have no modem lines; the refusal is harmless.
    bool setDtr(bool on) override { return isOpen() && EscapeCommFunction(m_handle, on ? SETDTR : CLRDTR); }
    bool setRts(bool on) override { return isOpen() && EscapeCommFunction(m_handle, on ? SETRTS : CLRRTS); }

    int write(const std::uint8_t* data, int count, bool drain) override {
        if (!isOpen() || count < 0) return -1;
        // Writes block until the driver has taken the bytes, within the write timeout.
        DWORD written = 0;
        if (!WriteFile(m_handle, data, static_cast<DWORD>(count), &written, nullptr)) {
            close();
            return -1;
        }
        if (drain) FlushFileBuffers(m_handle);
        return static_cast<int>(written);
    }

    int readByte() override {
        if (!isOpen()) return -1;
        if (m_next >= m_input.size()) fill(0);
        if (m_next >= m_input.size()) return -1;
        return m_input[m_next++];
    }

    void clearInput() override {
        m_input.clear();
        m_next = 0;
        if (isOpen()) PurgeComm(m_handle, PURGE_RXCLEAR);
    }

    void waitForByte(int ms) override {
        if (ms <= 0 || m_next < m_input.size()) return;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        if (isOpen()) fill(ms);
        // A line that is gone sleeps out the rest, so a caller's polling loop keeps its pace.
        if (!isOpen()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() > 0) std::this_thread::sleep_for(left);
        }
    }

private:
    static constexpr DWORD kWriteLimitMs = 5000;

    bool fail(DWORD error) {
        m_openFailure = DescribeOpenFailure(m_deviceName, KindOf(error), SystemText(error));
        return false;
    }

    // Reads what has arrived; with waitMs > 0 the read returns as soon as a first byte is there,
    // or after waitMs with nothing (the MAXDWORD read timeouts of SetCommTimeouts say so).
    void fill(int waitMs) {
        if (m_next >= m_input.size()) {
            m_input.clear();
            m_next = 0;
        }
        if (!setReadTimeout(waitMs)) {
            close();
            return;
        }
        std::uint8_t buffer[512];
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer, sizeof buffer, &got, nullptr)) {
            // The adapter was pulled or the port went away.
            close();
            return;
        }
        m_input.insert(m_input.end(), buffer, buffer + got);
        // The rest of a burst, without waiting.
        while (got == sizeof buffer && setReadTimeout(0) &&
               ReadFile(m_handle, buffer, sizeof buffer, &got, nullptr))
            m_input.insert(m_input.end(), buffer, buffer + got);
    }

    bool setReadTimeout(int waitMs) {
        if (waitMs == m_timeoutMs) return true;
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        if (waitMs > 0) {
            timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
            timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(waitMs);
        }
        timeouts.WriteTotalTimeoutConstant = kWriteLimitMs;
        if (!SetCommTimeouts(m_handle, &timeouts)) return false;
        m_timeoutMs = waitMs;
        return true;
    }

    std::string m_deviceName;
    std::string m_openFailure;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    int m_rate = 9600;
    int m_timeoutMs = -2;  // the read timeout set on the port; none yet
    std::vector<std::uint8_t> m_input;
    std::size_t m_next = 0;
};

}  // namespace

std::unique_ptr<Line> MakeWin32Line(const std::string& deviceName) {
    return std::make_unique<Win32Line>(deviceName);
}

std::vector<PortInfo> ListSerialPorts() {
    std::vector<PortInfo> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        BYTE data[256];
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG result = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataLength] = 0;
        // The value's data is the port (COM3); its name the driver's device (\Device\Serial0).
        ports.push_back({reinterpret_cast<const char*>(data), std::string(name, nameLength)});
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        // COM2 before COM10.
        if (a.device.size() != b.device.size()) return a.device.size() < b.device.size();
        return a.device < b.device;
    });
    return ports;
}

}  // namespace serial
