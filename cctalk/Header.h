#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cctalk {

// The headers of the public generic ccTalk tables, each written once: its number, its name in
// the code and its name as the tables spell it. Where a header was renamed between editions the
// later name is kept. Expand with X(number, Name, "text").
// clang-format off
#define CCTALK_HEADERS(X) \
    X(0, Reply, "Reply") \
    X(1, ResetDevice, "Reset device") \
    X(2, RequestCommsStatusVariables, "Request comms status variables") \
    X(3, ClearCommsStatusVariables, "Clear comms status variables") \
    X(4, RequestCommsRevision, "Request comms revision") \
    X(5, Nak, "NAK message") \
    X(6, Busy, "BUSY message") \
    X(100, ExpansionHeader4, "Expansion header 4") \
    X(101, ExpansionHeader3, "Expansion header 3") \
    X(102, ExpansionHeader2, "Expansion header 2") \
    X(103, ExpansionHeader1, "Expansion header 1") \
    X(104, RequestServiceStatus, "Request service status") \
    X(105, DataStream, "Data stream") \
    X(106, RequestEscrowStatus, "Request escrow status") \
    X(107, OperateEscrow, "Operate escrow") \
    X(108, RequestEncryptedMonetaryId, "Request encrypted monetary id") \
    X(109, RequestEncryptedHopperStatus, "Request encrypted hopper status") \
    X(110, SwitchEncryptionKey, "Switch encryption key") \
    X(111, RequestEncryptionSupport, "Request encryption support") \
    X(112, ReadEncryptedEvents, "Read encrypted events") \
    X(113, SwitchBaudRate, "Switch baud rate") \
    X(114, RequestUsbId, "Request USB id") \
    X(115, RequestRealTimeClock, "Request real time clock") \
    X(116, ModifyRealTimeClock, "Modify real time clock") \
    X(117, RequestCashboxValue, "Request cashbox value") \
    X(118, ModifyCashboxValue, "Modify cashbox value") \
    X(119, RequestHopperBalance, "Request hopper balance") \
    X(120, ModifyHopperBalance, "Modify hopper balance") \
    X(121, PurgeHopper, "Purge hopper") \
    X(122, RequestErrorStatus, "Request error status") \
    X(123, RequestActivityRegister, "Request activity register") \
    X(124, VerifyMoneyOut, "Verify money out") \
    X(125, PayMoneyOut, "Pay money out") \
    X(126, ClearMoneyCounters, "Clear money counters") \
    X(127, RequestMoneyOut, "Request money out") \
    X(128, RequestMoneyIn, "Request money in") \
    X(129, ReadBarcodeData, "Read barcode data") \
    X(130, RequestIndexedHopperDispenseCount, "Request indexed hopper dispense count") \
    X(131, RequestHopperCoinValue, "Request hopper coin value") \
    X(132, EmergencyStopValue, "Emergency stop value") \
    X(133, RequestHopperPollingValue, "Request hopper polling value") \
    X(134, DispenseHopperValue, "Dispense hopper value") \
    X(135, SetAcceptLimit, "Set accept limit") \
    X(136, StoreEncryptionCode, "Store encryption code") \
    X(137, SwitchEncryptionCode, "Switch encryption code") \
    X(138, FinishFirmwareUpgrade, "Finish firmware upgrade") \
    X(139, BeginFirmwareUpgrade, "Begin firmware upgrade") \
    X(140, UploadFirmware, "Upload firmware") \
    X(141, RequestFirmwareUpgradeCapability, "Request firmware upgrade capability") \
    X(142, FinishBillTableUpgrade, "Finish bill table upgrade") \
    X(143, BeginBillTableUpgrade, "Begin bill table upgrade") \
    X(144, UploadBillTables, "Upload bill tables") \
    X(145, RequestCurrencyRevision, "Request currency revision") \
    X(146, OperateBidirectionalMotors, "Operate bi-directional motors") \
    X(147, PerformStackerCycle, "Perform stacker cycle") \
    X(148, ReadOptoVoltages, "Read opto voltages") \
    X(149, RequestIndividualErrorCounter, "Request individual error counter") \
    X(150, RequestIndividualAcceptCounter, "Request individual accept counter") \
    X(151, TestLamps, "Test lamps") \
    X(152, RequestBillOperatingMode, "Request bill operating mode") \
    X(153, ModifyBillOperatingMode, "Modify bill operating mode") \
    X(154, RouteBill, "Route bill") \
    X(155, RequestBillPosition, "Request bill position") \
    X(156, RequestCountryScalingFactor, "Request country scaling factor") \
    X(157, RequestBillId, "Request bill id") \
    X(158, ModifyBillId, "Modify bill id") \
    X(159, ReadBufferedBillEvents, "Read buffered bill events") \
    X(160, RequestCipherKey, "Request cipher key") \
    X(161, PumpRng, "Pump RNG") \
    X(162, ModifyInhibitAndOverrideRegisters, "Modify inhibit and override registers") \
    X(163, TestHopper, "Test hopper") \
    X(164, EnableHopper, "Enable hopper") \
    X(165, ModifyVariableSet, "Modify variable set") \
    X(166, RequestHopperStatus, "Request hopper status") \
    X(167, DispenseHopperCoins, "Dispense hopper coins") \
    X(168, RequestHopperDispenseCount, "Request hopper dispense count") \
    X(169, RequestAddressMode, "Request address mode") \
    X(170, RequestBaseYear, "Request base year") \
    X(171, RequestHopperCoin, "Request hopper coin") \
    X(172, EmergencyStop, "Emergency stop") \
    X(173, RequestThermistorReading, "Request thermistor reading") \
    X(174, RequestPayoutFloat, "Request payout float") \
    X(175, ModifyPayoutFloat, "Modify payout float") \
    X(176, RequestAlarmCounter, "Request alarm counter") \
    X(177, HandheldFunction, "Handheld function") \
    X(178, RequestBankSelect, "Request bank select") \
    X(179, ModifyBankSelect, "Modify bank select") \
    X(180, RequestSecuritySetting, "Request security setting") \
    X(181, ModifySecuritySetting, "Modify security setting") \
    X(182, DownloadCalibrationInfo, "Download calibration info") \
    X(183, UploadWindowData, "Upload window data") \
    X(184, RequestCoinId, "Request coin id") \
    X(185, ModifyCoinId, "Modify coin id") \
    X(186, RequestPayoutCapacity, "Request payout capacity") \
    X(187, ModifyPayoutCapacity, "Modify payout capacity") \
    X(188, RequestDefaultSorterPath, "Request default sorter path") \
    X(189, ModifyDefaultSorterPath, "Modify default sorter path") \
    X(190, RequestPayoutStatus, "Request payout status") \
    X(191, KeypadControl, "Keypad control") \
    X(192, RequestBuildCode, "Request build code") \
    X(193, RequestFraudCounter, "Request fraud counter") \
    X(194, RequestRejectCounter, "Request reject counter") \
    X(195, RequestLastModificationDate, "Request last modification date") \
    X(196, RequestCreationDate, "Request creation date") \
    X(197, CalculateRomChecksum, "Calculate ROM checksum") \
    X(198, CountersToEeprom, "Counters to EEPROM") \
    X(199, ConfigurationToEeprom, "Configuration to EEPROM") \
    X(200, AcmiUnencryptedProductId, "ACMI unencrypted product id") \
    X(201, RequestTeachStatus, "Request teach status") \
    X(202, TeachModeControl, "Teach mode control") \
    X(203, DisplayControl, "Display control") \
    X(204, MeterControl, "Meter control") \
    X(205, RequestAuditInformationBlock, "Request audit information block") \
    X(206, EmptyPayout, "Empty payout") \
    X(207, RequestPayoutAbsoluteCount, "Request payout absolute count") \
    X(208, ModifyPayoutAbsoluteCount, "Modify payout absolute count") \
    X(209, RequestSorterPaths, "Request sorter paths") \
    X(210, ModifySorterPaths, "Modify sorter paths") \
    X(211, PowerManagementControl, "Power management control") \
    X(212, RequestCoinPosition, "Request coin position") \
    X(213, RequestOptionFlags, "Request option flags") \
    X(214, WriteDataBlock, "Write data block") \
    X(215, ReadDataBlock, "Read data block") \
    X(216, RequestDataStorageAvailability, "Request data storage availability") \
    X(217, RequestPayoutHighLowStatus, "Request payout high / low status") \
    X(218, EnterPinNumber, "Enter PIN number") \
    X(219, EnterNewPinNumber, "Enter new PIN number") \
    X(220, AcmiEncryptedData, "ACMI encrypted data") \
    X(221, RequestSorterOverrideStatus, "Request sorter override status") \
    X(222, ModifySorterOverrideStatus, "Modify sorter override status") \
    X(223, ModifyEncryptedInhibitAndOverrideRegisters, "Modify encrypted inhibit and override registers") \
    X(224, RequestEncryptedProductId, "Request encrypted product id") \
    X(225, RequestAcceptCounter, "Request accept counter") \
    X(226, RequestInsertionCounter, "Request insertion counter") \
    X(227, RequestMasterInhibitStatus, "Request master inhibit status") \
    X(228, ModifyMasterInhibitStatus, "Modify master inhibit status") \
    X(229, ReadBufferedCredit, "Read buffered credit or error codes") \
    X(230, RequestInhibitStatus, "Request inhibit status") \
    X(231, ModifyInhibitStatus, "Modify inhibit status") \
    X(232, PerformSelfCheck, "Perform self-check") \
    X(233, LatchOutputLines, "Latch output lines") \
    X(234, SendDhPublicKey, "Send DH public key") \
    X(235, ReadDhPublicKey, "Read DH public key") \
    X(236, ReadOptoStates, "Read opto states") \
    X(237, ReadInputLines, "Read input lines") \
    X(238, TestOutputLines, "Test output lines") \
    X(239, OperateMotors, "Operate motors") \
    X(240, TestSolenoids, "Test solenoids") \
    X(241, RequestSoftwareRevision, "Request software revision") \
    X(242, RequestSerialNumber, "Request serial number") \
    X(243, RequestDatabaseVersion, "Request database version") \
    X(244, RequestProductCode, "Request product code") \
    X(245, RequestEquipmentCategoryId, "Request equipment category id") \
    X(246, RequestManufacturerId, "Request manufacturer id") \
    X(247, RequestVariableSet, "Request variable set") \
    X(248, RequestStatus, "Request status") \
    X(249, RequestPollingPriority, "Request polling priority") \
    X(250, AddressRandom, "Address random") \
    X(251, AddressChange, "Address change") \
    X(252, AddressClash, "Address clash") \
    X(253, AddressPoll, "Address poll") \
    X(254, SimplePoll, "Simple poll") \
    X(255, FactorySetupAndTest, "Factory set-up and test")

// Headers of the machine's own peripherals (electromechanical counters, key buttons), outside the
// public tables, so the traffic view names them "Header N" as any other. Expand with X(number, Name).
#define CCTALK_MACHINE_HEADERS(X) \
    X(20, OneWireDallasButton) \
    X(30, ElMehCounter) \
    X(31, ReadElMehCounter) \
    X(32, ElMehCounterReply)
// clang-format on

// A ccTalk header. A byte on the wire may hold a value with no name here; cast it and compare.
enum class Header : std::uint8_t {
#define CCTALK_HEADER_ENUM(number, name, ...) name = number,
    CCTALK_HEADERS(CCTALK_HEADER_ENUM) CCTALK_MACHINE_HEADERS(CCTALK_HEADER_ENUM)
#undef CCTALK_HEADER_ENUM
    // Header 0 without data acknowledges a command.
    Ack = Reply,
};

namespace detail {
// An enum takes a number twice without a word, so the two tables are checked for it here.
constexpr bool EveryHeaderOnce() {
    const int numbers[] = {
#define CCTALK_HEADER_NUMBER(number, ...) number,
        CCTALK_HEADERS(CCTALK_HEADER_NUMBER) CCTALK_MACHINE_HEADERS(CCTALK_HEADER_NUMBER)
#undef CCTALK_HEADER_NUMBER
    };
    bool seen[256] = {};
    for (const int n : numbers) {
        if (n < 0 || n > 255 || seen[n]) return false;
        seen[n] = true;
    }
    return true;
}
static_assert(EveryHeaderOnce(), "a header number is written twice in the header tables");
}  // namespace detail

// The header's byte, for a frame.
constexpr std::uint8_t ToByte(Header h) {
    return static_cast<std::uint8_t>(h);
}

// True when the byte is that header.
constexpr bool Is(std::uint8_t byte, Header h) {
    return byte == ToByte(h);
}

// An address poll or an address clash: any number of devices answer it, each with one bare byte
// (its address) instead of a frame.
constexpr bool IsAddressFinding(std::uint8_t byte) {
    return Is(byte, Header::AddressPoll) || Is(byte, Header::AddressClash);
}

// Headers whose request data is a secret (a PIN, an encryption code or key): whatever shows or logs
// traffic hides that data, and the checksum that would give it away.
constexpr bool CarriesSecret(int header) {
    return header == ToByte(Header::EnterPinNumber) || header == ToByte(Header::EnterNewPinNumber) ||
           header == ToByte(Header::StoreEncryptionCode) || header == ToByte(Header::SwitchEncryptionCode) ||
           header == ToByte(Header::SwitchEncryptionKey);
}

// Whether raw bytes begin a frame to a device whose data is a secret (its header, the fourth byte,
// is one of those above); a reply to the host never is.
constexpr bool IsSecretFrame(std::span<const std::uint8_t> frame) {
    return frame.size() > 3 && frame[0] != 1 && CarriesSecret(frame[3]);
}

// Whether byte i of raw frame bytes may be shown. In a secret's frame the data and the checksum stay
// hidden, and so does the third byte unless the frame is known to be in the 8-bit form: in the
// CRC-16 form it is half of a checksum over the secret.
constexpr bool ShowableByte(std::span<const std::uint8_t> frame, std::size_t i, bool sum8) {
    return !IsSecretFrame(frame) || i < 2 || i == 3 || (i == 2 && sum8);
}

}  // namespace cctalk
