// The decoders of replies that came with the complete devices and encryption: 111's encryption
// support on any bytes, and a coin or bill ID read from a device turned into an amount. None may
// crash; an amount, when there is one, has a currency and prints as a decimal number.
#include <string>

#include "cctalk/EncryptionSupport.h"
#include "devices/Money.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string id = in.ConsumeRandomLengthString(12);
    devices::Scaling scaling;
    scaling.factor = in.ConsumeIntegral<std::uint16_t>();
    scaling.decimals = in.ConsumeIntegral<std::uint8_t>();
    const std::vector<std::uint8_t> reply = in.ConsumeRemainingBytes<std::uint8_t>();

    if (const auto support = devices::CoinAmount(id)) {
        FUZZ_CHECK(!support->currency.empty());
        FUZZ_CHECK(!support->text().empty());
    }
    if (const auto bill = devices::BillAmount(id, scaling)) {
        FUZZ_CHECK(!bill->currency.empty());
        FUZZ_CHECK(!bill->text().empty());
        if (const auto twice = devices::Add(*bill, *bill)) FUZZ_CHECK(twice->currency == bill->currency);
    }
    if (const auto support = cctalk::DecodeEncryptionSupport(reply.data(), reply.size())) {
        FUZZ_CHECK(!support->protocolName().empty());
        FUZZ_CHECK(!support->commandName().empty());
        FUZZ_CHECK(support->needsMakersKey() == !support->makersKeyScheme().empty());
        FUZZ_CHECK(!support->words().empty());
    }
    return 0;
}
