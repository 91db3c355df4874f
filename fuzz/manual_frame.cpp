// The hand-composed frame of the console: three texts into a slot, and the slot shown back.
#include <QString>

#include "console/ManualFrameText.h"
#include "fuzz/FuzzCheck.h"
#include "widgets/ErrorReport.h"

namespace {

QString TextFrom(FuzzedDataProvider& input, std::size_t most) {
    // Mostly characters a technician types, now and then any code unit.
    std::string raw = input.ConsumeRandomLengthString(most);
    if (input.ConsumeBool()) return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
    static const char kTyped[] = "0123456789,,,-+ x\n";
    QString text;
    for (unsigned char c : raw) text += QLatin1Char(kTyped[c % (sizeof kTyped - 1)]);
    return text;
}

bool DescribesItself(const cctalk::TCcFrame& slot) {
    return slot.Count >= 4 && slot.Count <= 4 + kManualFrameMaxData && slot.Bytes[1] == slot.Count - 4 &&
           slot.Bytes[2] == cctalk::kHostAddress;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QString destination = TextFrom(input, 12);
    const QString header = TextFrom(input, 12);
    const QString values = TextFrom(input, 2000);

    cctalk::TCcFrame slot = cctalk::MakeRequest(7, 254);
    const cctalk::TCcFrame before = slot;
    try {
        ComposeManualFrame(slot, destination, header, values);
    } catch (const OperationError&) {
        // Refused as a whole, or stopped at a data field with the bytes before it counted.
        const bool unchanged = slot.Bytes == before.Bytes && slot.Count == before.Count;
        FUZZ_CHECK(unchanged || DescribesItself(slot));
        return 0;
    }
    FUZZ_CHECK(DescribesItself(slot));

    // What the slot shows composes the very same frame again.
    const ManualFrameTexts shown = ShowManualFrame(slot);
    cctalk::TCcFrame again = cctalk::MakeRequest(9, 1);
    ComposeManualFrame(again, shown.destination, shown.header, shown.data);
    FUZZ_CHECK(again.Count == slot.Count);
    FUZZ_CHECK(std::equal(slot.Bytes.begin(), slot.Bytes.begin() + slot.Count, again.Bytes.begin()));
    return 0;
}
