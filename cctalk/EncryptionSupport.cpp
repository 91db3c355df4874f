#include "cctalk/EncryptionSupport.h"

#include <algorithm>

namespace cctalk {

namespace {

constexpr std::size_t kFullReply = 17;
constexpr std::size_t kCodeAt = 6;
constexpr std::uint8_t kTrustedMode = 255;

struct CommandScheme {
    std::uint8_t level;
    const char* name;
    const char* kind;  // how a sentence names it after the name
};
constexpr CommandScheme kCommandSchemes[] = {
    {11, "CMF1-1", "hopper encryption"}, {12, "CMF1-2", "hopper encryption"},
    {13, "CMF1-3", "hopper encryption"}, {21, "CMF2-1", "hopper encryption"},
    {101, "DES", "command encryption"},  {102, "AES", "command encryption"},
    {103, "3DES", "command encryption"},
};

const CommandScheme* SchemeOf(std::uint8_t level) {
    const auto it = std::find_if(std::begin(kCommandSchemes), std::end(kCommandSchemes),
                                 [level](const CommandScheme& s) { return s.level == level; });
    return it == std::end(kCommandSchemes) ? nullptr : &*it;
}

std::string LevelName(std::uint8_t level) {
    return "level " + std::to_string(level);
}

}  // namespace

std::string EncryptionSupport::protocolName() const {
    switch (protocolLevel) {
        case 0:
            return "none";
        case 1:
            return "ccTalk 1.2";
        default:
            return LevelName(protocolLevel);
    }
}

std::string EncryptionSupport::commandName() const {
    if (trustedMode) return "trusted_mode";
    if (commandLevel == 0) return "none";
    if (const CommandScheme* s = SchemeOf(commandLevel)) return s->name;
    return LevelName(commandLevel);
}

std::string EncryptionSupport::makersKeyScheme() const {
    if (trustedMode) return "trusted key exchange mode";
    if (commandLevel == 0) return {};
    if (const CommandScheme* s = SchemeOf(commandLevel)) return std::string(s->name) + " " + s->kind;
    return "command encryption " + LevelName(commandLevel);
}

std::string EncryptionSupport::words() const {
    std::string out;
    if (protocolLevel == 0)
        out = "no packet encryption";
    else if (protocolLevel == 1)
        out = "packet encryption ccTalk 1.2 (six-digit code)";
    else
        out = "packet encryption " + LevelName(protocolLevel);
    out += ", ";
    if (trustedMode)
        out += "in trusted key exchange mode";
    else if (commandLevel == 0)
        out += "no command encryption";
    else
        out += makersKeyScheme();
    return out;
}

std::optional<EncryptionSupport> DecodeEncryptionSupport(const std::uint8_t* data, std::size_t count) {
    if (count < 2) return std::nullopt;
    std::array<std::uint8_t, kFullReply> field{};
    std::copy(data, data + std::min(count, kFullReply), field.begin());
    EncryptionSupport s;
    s.protocolLevel = field[0];
    s.commandLevel = field[1];
    s.protocolKeyBits = field[2];
    s.commandKeyBits = field[3];
    s.commandBlockBits = field[4];
    s.trustedMode = field[5] == kTrustedMode;
    s.complete = count >= kFullReply;
    const bool zeros =
        std::all_of(field.begin() + kCodeAt, field.begin() + kCodeAt + 3, [](auto b) { return b == 0; });
    if (!zeros) s.reportedCode = EncryptionCode::fromBcd(field.data() + kCodeAt);
    return s;
}

HopperCipherFlags HopperCipherFlagsOf(std::uint8_t thirdRegister) {
    return {(thirdRegister & kHopperEncryptionEnabledBit) != 0,
            (thirdRegister & kHopperIncorrectCipherKeyBit) != 0};
}

}  // namespace cctalk
