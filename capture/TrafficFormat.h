#pragma once

#include <string>

#include "capture/TrafficDecoder.h"

namespace cctalk {

// One line for people, no line break. The form is kept stable (the README shows it):
//   12.345  #7  1 -> 2  254 Simple poll  ok
//   12.350  #8  2 -> 1  0 ACK  ok  reply to #7 in 4.2 ms
//   12.400  #9  1 -> 40  245 Request equipment category id  ok
//   12.412  #10  40 -> 1  0 Reply  data 42 69 6C 6C "Bill"  ok  reply to #9 in 11.3 ms
//   13.400  #11  1 -> 7  254 Simple poll  unanswered  request #9
//   14.000  #12  3 -> 1  address 3  reply to #11 in 12.0 ms
//   14.100  #13  partial  data 02 00 01
//   14.200  #14  skipped 3 bytes  data 02 00 01
// Time is seconds with milliseconds; a CRC-16 frame's verdict reads "crc16", a failed one "bad";
// a source nobody sent reads "?".
std::string FormatText(const DecodedFrame& frame);

// One JSON object for programs, no line break: index, time (seconds), kind, source, destination,
// header, name, data (numbers), text (a printable reply's data, else null), checksum ("ok",
// "crc16", "bad" or null), request (the index it belongs to, or null), latency_ms (or null), bytes
// (numbers). Fields a record does not have are null.
std::string FormatJson(const DecodedFrame& frame);

// A request whose data is a PIN or an encryption code: the text says "data hidden", the JSON has
// null data and only the four bytes before it, so neither ever holds the secret.
bool IsSecretRequest(const DecodedFrame& frame);

// The data as text when the record is a reply of at least two bytes, all printable ASCII.
bool IsTextReply(const DecodedFrame& frame);

}  // namespace cctalk
