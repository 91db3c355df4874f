#include "serial/PortNaming.h"

#include <cctype>
#include <cstdlib>

namespace serial {

std::string PortDeviceName(int port) {
    const std::string variable = "CCTALK_COM" + std::to_string(port + 1);
    if (const char* value = std::getenv(variable.c_str()); value && *value) return value;
#ifdef _WIN32
    return "COM" + std::to_string(port + 1);
#else
    return "/dev/ttyS" + std::to_string(port);
#endif
}

std::string DeviceOfPortArgument(const std::string& text) {
    if (text.empty()) return {};
    const bool comPrefix = text.size() >= 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
                           std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
                           std::toupper(static_cast<unsigned char>(text[2])) == 'M';
    if (comPrefix) {
        const std::string digits = text.substr(3);
        bool allDigits = true;
        for (char c : digits) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
        if (allDigits) {
            // COM0, COM01 or COM12 name no port of the list; refusing them beats opening a guessed device.
            if (digits.empty() || digits.size() > 2 || digits[0] == '0') return {};
            const int number = std::stoi(digits);
            return number <= 11 ? PortDeviceName(number - 1) : std::string{};
        }
    }
    return text;
}

}  // namespace serial
