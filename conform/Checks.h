#pragma once

// The checks behind the rule table, by group.
#include <cstdint>
#include <vector>

#include "conform/Session.h"
#include "conform/Verdict.h"

namespace conform {

// Frames and timing (FrameChecks.cpp).
Outcome CheckAck(Session& s);
Outcome CheckSilentBadChecksum(Session& s);
Outcome CheckSilentOtherAddress(Session& s);
Outcome CheckSilentUnknownHeader(Session& s);
Outcome CheckResync(Session& s);
Outcome CheckChecksumForm(Session& s);
Outcome CheckByteGap(Session& s);
Outcome CheckSimplePollTiming(Session& s);
Outcome CheckCategoryKnown(Session& s);

// How a header of a minimum set is asked and what its reply must look like (HeaderChecks.cpp).
struct HeaderSpec {
    std::uint8_t header;
    unsigned kinds;  // the minimum sets that hold it
    int minLength;   // of the reply's data; -1: the standard fixes none
    int maxLength;
    bool ascii = false;
    std::vector<std::uint8_t> data{};  // sent with the request
    // When set, the data sent is this header's own reply (a setting written back unchanged), or
    // its first two bytes for 156 (the country of bill type 1).
    std::uint8_t dataFrom = 0;
    std::vector<std::uint8_t> dataFromRequest{};  // what dataFrom is asked with
    bool nakAnswers = false;                      // a NAK is a proper answer (a dispense refused)
};
Outcome CheckMinimum(Session& s, const HeaderSpec& h);
Outcome CheckLength(Session& s, const HeaderSpec& h);
Outcome CheckAscii(Session& s, const HeaderSpec& h);

// An optional group: the read-only headers that show whether a device offers it.
struct GroupProbe {
    std::uint8_t header;
    std::vector<std::uint8_t> data{};
};
Outcome CheckGroup(Session& s, const std::vector<GroupProbe>& probes);
Outcome CheckStorageGroup(Session& s);

// Device behaviour (DeviceChecks.cpp).
Outcome CheckInhibitRoundTrip(Session& s);
Outcome CheckAddressPoll(Session& s);
Outcome CheckAddressClash(Session& s);
Outcome CheckCounterStep(Session& s);
Outcome CheckCounterWrap(Session& s);
Outcome CheckCounterAfterReset(Session& s);
Outcome CheckResetAck(Session& s);
Outcome CheckResetAnswered(Session& s);

}  // namespace conform
