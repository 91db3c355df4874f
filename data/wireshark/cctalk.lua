-- ccTalk dissector for the pcap files `cctalk decode --pcap` and `cctalk monitor --pcap` write.
-- Each packet (link type USER0, 147) is a 16-byte pseudo-header, numbers big-endian, then the
-- record's bytes as they came on the line:
--   0 version (1), 1 kind, 2 checksum verdict, 3 flags (bit 0 request index set, bit 1 latency set),
--   4..7 record index, 8..11 index of the request answered, 12..15 latency in microseconds.
-- Load it with `wireshark -X lua_script:cctalk.lua`, or copy it to a plugin folder (see README).

local cctalk = Proto("cctalk", "ccTalk")

-- Header names, written in at build time from the program's own table.
local header_names = {} -- @HEADER_NAMES@
-- Names a frame to the host takes instead: [header] = { [0] = without data, [1] = with data }.
local reply_names = {} -- @REPLY_NAMES@

local kinds = { [0] = "request", [1] = "reply", [2] = "partial", [3] = "skipped",
                [4] = "address answer", [5] = "unanswered" }
local verdicts = { [0] = "none", [1] = "ok", [2] = "crc16", [3] = "bad" }
local NONE = 0xFFFFFFFF

local f = cctalk.fields
f.kind = ProtoField.uint8("cctalk.kind", "Record", base.DEC, kinds)
f.verdict = ProtoField.uint8("cctalk.checksum_verdict", "Checksum verdict", base.DEC, verdicts)
f.index = ProtoField.uint32("cctalk.index", "Record index", base.DEC)
f.request_index = ProtoField.uint32("cctalk.request_index", "Answers record", base.DEC)
f.request_in = ProtoField.framenum("cctalk.request_in", "Request in frame", base.NONE, frametype.REQUEST)
f.latency = ProtoField.double("cctalk.latency_ms", "Latency (ms)")
f.destination = ProtoField.uint8("cctalk.destination", "Destination", base.DEC)
f.length = ProtoField.uint8("cctalk.length", "Data length", base.DEC)
f.source = ProtoField.uint8("cctalk.source", "Source", base.DEC)
f.crc_low = ProtoField.uint8("cctalk.crc_low", "CRC-16 low byte", base.HEX)
f.header = ProtoField.uint8("cctalk.header", "Header", base.DEC, header_names)
f.name = ProtoField.string("cctalk.name", "Name")
f.data = ProtoField.bytes("cctalk.data", "Data")
f.checksum = ProtoField.uint8("cctalk.checksum", "Checksum", base.HEX)
f.crc_high = ProtoField.uint8("cctalk.crc_high", "CRC-16 high byte", base.HEX)
f.address = ProtoField.uint8("cctalk.address", "Answering address", base.DEC)
f.bytes = ProtoField.bytes("cctalk.bytes", "Bytes")

-- Record index -> frame number, filled on the first pass, where a request comes before its reply.
local frame_of_record = {}

function cctalk.init()
    frame_of_record = {}
end

local function name_of(kind, header, data_count)
    if kind == 1 and reply_names[header] then
        return reply_names[header][data_count > 0 and 1 or 0] or header_names[header]
    end
    return header_names[header] or ("Header " .. header)
end

function cctalk.dissector(tvb, pinfo, tree)
    if tvb:len() < 16 or tvb(0, 1):uint() ~= 1 then return 0 end
    pinfo.cols.protocol = "ccTalk"
    local kind = tvb(1, 1):uint()
    local verdict = tvb(2, 1):uint()
    local index = tvb(4, 4):uint()
    local request = tvb(8, 4):uint()
    local latency = tvb(12, 4):uint()
    local body = tvb(16)
    local t = tree:add(cctalk, tvb(), "ccTalk " .. (kinds[kind] or "record") .. " #" .. index)
    t:add(f.kind, tvb(1, 1))
    t:add(f.verdict, tvb(2, 1))
    t:add(f.index, tvb(4, 4))
    if not pinfo.visited then frame_of_record[index] = pinfo.number end
    if request ~= NONE then
        t:add(f.request_index, tvb(8, 4))
        local frame = frame_of_record[request]
        if frame then t:add(f.request_in, tvb(8, 4), frame) end
    end
    if latency ~= NONE then t:add(f.latency, tvb(12, 4), latency / 1000.0) end

    local n = body:len()
    local info
    if (kind == 0 or kind == 1) and n >= 5 then
        local dest, len, header = body(0, 1):uint(), body(1, 1):uint(), body(3, 1):uint()
        local crc16 = verdict == 2
        t:add(f.destination, body(0, 1))
        t:add(f.length, body(1, 1))
        if crc16 then t:add(f.crc_low, body(2, 1)) else t:add(f.source, body(2, 1)) end
        t:add(f.header, body(3, 1))
        local name = name_of(kind, header, len)
        t:add(f.name, body(3, 1), name)
        if len > 0 and n >= 5 + len then t:add(f.data, body(4, len)) end
        if crc16 then t:add(f.crc_high, body(n - 1, 1)) else t:add(f.checksum, body(n - 1, 1)) end
        local from = crc16 and "" or (body(2, 1):uint() .. " ")
        info = from .. "-> " .. dest .. "  " .. header .. " " .. name .. "  " .. verdicts[verdict]
    elseif kind == 4 and n >= 1 then
        t:add(f.address, body(0, 1))
        info = "address " .. body(0, 1):uint()
    else
        if n > 0 then t:add(f.bytes, body) end
        info = (kinds[kind] or "record") .. " " .. n .. " bytes"
    end
    if request ~= NONE then
        info = info .. "  reply to #" .. request
        if latency ~= NONE then info = info .. string.format(" in %.1f ms", latency / 1000.0) end
    end
    pinfo.cols.info = "#" .. index .. "  " .. info
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, cctalk)
