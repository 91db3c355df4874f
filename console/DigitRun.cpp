#include "console/DigitRun.h"

#include "widgets/IntConversion.h"

cctalk::CounterSteps ParseDigitRun(const QString& text) {
    cctalk::CounterSteps steps{};
    std::size_t field = 0;
    QString run;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            // Past the eighth field nothing is converted, so a long run need not grow without end.
            if (field < steps.size()) run += c;
            continue;
        }
        if (field < steps.size()) steps[field] = StrToByte(run);
        run = QStringLiteral("0");
        ++field;
    }
    return steps;
}
