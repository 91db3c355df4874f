#include "console/CommandList.h"

#include "widgets/IntConversion.h"

const QStringList& CommandEntries() {
    static const QStringList entries = {
        QStringLiteral("255 TEST"),
        QStringLiteral("254 Simple Poll"),
        QStringLiteral("253 AdressPoll"),
        QStringLiteral("252 AdressClash"),
        QStringLiteral("251 AddressChange"),
        QStringLiteral("250 AddressRandom"),
        QStringLiteral("249 Request Polling priority"),
        QStringLiteral("248 Request Status"),
        QStringLiteral("246 Request Manufacturer ID"),
        QStringLiteral("245 Request Equipment Category ID"),
        QStringLiteral("244 Request Product Code"),
        QStringLiteral("243 Request Database Version"),
        QStringLiteral("242 Request Serial Number"),
        QStringLiteral("241 Request Software Revision"),
        QStringLiteral("240 Test Solenoids"),
        QStringLiteral("238 Test Output Lines"),
        QStringLiteral("237 Read Input Lines"),
        QStringLiteral("236 Read Opto States"),
        QStringLiteral("233 LatchOutputLines"),
        QStringLiteral("231 Modify Inhibit Status"),
        QStringLiteral("230 Request Inhibit Status"),
        QStringLiteral("227 Request Master Inhibit Status"),
        QStringLiteral("228 Modify Master Inhibit Status"),
        QStringLiteral("229 COIN ACCEPTOR Read Buffered Credit or Error Code"),
        QStringLiteral("222 Modify sorter override status"),
        QStringLiteral("221 Request sorter override status"),
        QStringLiteral("219 New PIN Code"),
        QStringLiteral("218 Pin Code"),
        QStringLiteral("217 Payout Status"),
        QStringLiteral("216 Data Storage Availability"),
        QStringLiteral("215 ReadDataBlock"),
        QStringLiteral("214 WriteDataBlock"),
        QStringLiteral("192 Build Code"),
        QStringLiteral("191 Keypad Control"),
        QStringLiteral("184 Request Coin ID"),
        QStringLiteral("172 Stop Hopper"),
        QStringLiteral("169 Address Mode"),
        QStringLiteral("168 Dispense Count"),
        QStringLiteral("167 Hopper Count"),
        QStringLiteral("166 Hopper Status"),
        QStringLiteral("164 Hopper Enable"),
        QStringLiteral("163 Hopper Test"),
        QStringLiteral("159 Bill Acceptor Read Buffered Credit or Error Code"),
        QStringLiteral("100 Rucno poslana komanda"),
        QStringLiteral("031 Read El.Meh.Counter"),
        QStringLiteral("030 ElMehCounter"),
        QStringLiteral("020 1 Wire Dallas Button"),
        QStringLiteral("004 Komunikacija Ver"),
        QStringLiteral("001 Reset"),
    };
    return entries;
}

std::uint8_t HeaderOfEntry(const QString& entry) {
    return StrToByte(entry.left(3));
}
