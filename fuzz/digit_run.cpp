// The digit-run input of the counter steps, against a count of its own of the runs and their values.
#include <QString>
#include <cstdint>
#include <vector>

#include "console/DigitRun.h"
#include "fuzz/FuzzCheck.h"
#include "widgets/ErrorReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Digits most of the time, so that runs and their limits are reached.
    QString text;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        text += b < 200 ? QChar(u'0' + b % 10) : QChar(static_cast<char16_t>(b == 255 ? 0x0663 : b));
    }
    text += u'.';  // the console ends the text with a separator

    // The fields as the input describes them: each run of digits up to a non-digit.
    std::vector<long long> fields;
    long long value = 0;
    bool tooLarge = false;
    bool firstEmpty = text[0] < u'0' || text[0] > u'9';
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            if (fields.size() < 8) {
                value = value * 10 + (c.unicode() - u'0');
                if (value > 2147483647LL) tooLarge = true;
                if (value > 1'000'000'000'000LL) value = 1'000'000'000'000LL;
            }
            continue;
        }
        fields.push_back(value);
        value = 0;
    }

    cctalk::CounterSteps steps{};
    try {
        steps = ParseDigitRun(text);
    } catch (const OperationError&) {
        FUZZ_CHECK(firstEmpty || tooLarge);
        return 0;
    }
    FUZZ_CHECK(!firstEmpty && !tooLarge);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const long long expected = i < fields.size() ? fields[i] & 0xFF : 0;
        FUZZ_CHECK(steps[i] == expected);
    }
    return 0;
}
