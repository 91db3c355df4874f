// The help file's text: split into lines and walked into sections, whatever the bytes.
#include <QString>

#include "console/HelpTexts.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = SplitHelpLines(bytes);

    qsizetype characters = 0;
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
        characters += line.size();
    }
    // Each line break ends one line, and no text is lost or made up besides the breaks.
    FUZZ_CHECK(lines.size() <= static_cast<qsizetype>(size));
    FUZZ_CHECK(characters <= static_cast<qsizetype>(size));

    HelpTable texts;
    BuildHelpTexts(lines, texts);
    qsizetype sectionLines = 0;
    for (int header = 0; header < 256; ++header) {
        // Sections open from [255] downwards, one after the other, so none is missing above one found.
        if (texts[header] && header < 255) FUZZ_CHECK(texts[header + 1].has_value());
        const QString text = HelpTextOf(texts, static_cast<std::uint8_t>(header));
        if (!texts[header]) {
            FUZZ_CHECK(text.isEmpty());
            continue;
        }
        sectionLines += texts[header]->size();
        FUZZ_CHECK(text.count(u'\n') >= texts[header]->size());
        FUZZ_CHECK(texts[header]->isEmpty() || text.endsWith(u'\n'));
    }
    // Header lines belong to no section, so the sections hold at most the other lines.
    FUZZ_CHECK(sectionLines <= lines.size());
    return 0;
}
