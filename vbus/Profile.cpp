/*
 * Turns profile YAML into a Profile, and reads and writes the small state file that remembers
 * moved addresses. The helpers in the unnamed namespace each read one kind of value and throw a
 * ProfileFault at the first thing they refuse; ParseProfile and ParseKeptAddresses catch it, along
 * with yaml-cpp's own exceptions, and turn it into a "name:line:column: message" text with an
 * empty result. ReadDevice gathers a device's keys in whatever order they come, then checks those
 * that depend on one another, while two containers owned by ParseProfile carry the addresses
 * already used from one device to the next. The functions that take a path load the file and hand
 * its text to the matching parser, and the default bus is the first candidate file that opens.
 */
#include "vbus/Profile.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "vbus/Options.h"
#include "vbus/devices/DeviceKinds.h"
#include "vbus/devices/SimulatedCreditAcceptor.h"

namespace vbus {

namespace {

// A fault in the file, where it is.
struct ProfileFault {
    // Zero-based line and column as yaml-cpp counts them; one is added to each when the message is
    // built.
    YAML::Mark mark;
    std::string message;
};

// Throws, so the code after a failed check can rely on the condition having held. It must only run
// beneath a function that catches ProfileFault, as the two parsers here do.
[[noreturn]] void Fail(const YAML::Node& node, const std::string& message) {
    throw ProfileFault{node.Mark(), message};
}

// Reads a whole decimal number. A node that is not a scalar becomes empty text and is refused with
// the rest. Callers cast the result to narrower types, so high must fit the type they cast to.
std::uint64_t Number(const YAML::Node& node, const std::string& key, std::uint64_t low, std::uint64_t high) {
    const std::string text = node.IsScalar() ? node.Scalar() : std::string();
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign, blank or prefix for an unsigned value and stops at the first
    // character it cannot use, so the end must be reached as well: "0x10" reads 0, stops at x and
    // is refused. A number too large for 64 bits comes back as an error in ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        Fail(node,
             key + " takes " + std::to_string(low) + ".." + std::to_string(high) + ", not '" + text + "'");
    return value;
}

// A key with nothing after it is a null node, not a scalar, and is refused too; a quoted empty
// string passes, so callers that need content check for it themselves.
std::string Text(const YAML::Node& node, const std::string& key) {
    if (!node.IsScalar()) Fail(node, key + " takes a word");
    return node.Scalar();
}

// An identity string as it goes on the line: printable ASCII that fits one reply.
std::string IdentityText(const YAML::Node& node, const std::string& key) {
    const std::string text = Text(node, key);
    const bool printable =
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    // The size is tested before a device is ever built from the text. Spaces are allowed here,
    // unlike in the channel IDs below.
    if (text.empty() || text.size() > 250 || !printable)
        Fail(node, key + " takes 1..250 printable ASCII characters");
    return text;
}

// Keys left out keep the defaults of DataStorage. Whether the device keeps host data at all is
// checked in ReadDevice, once its kind is known.
DataStorage Storage(const YAML::Node& node) {
    if (!node.IsMap()) Fail(node, "storage is a map of memory, blocks and block_size");
    DataStorage st;
    for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        if (key == "memory")
            st.memoryType = static_cast<std::uint8_t>(Number(entry.second, key, 0, 3));
        else if (key == "blocks")
            st.blocks = static_cast<std::uint8_t>(Number(entry.second, key, 1, 255));
        else if (key == "block_size")
            st.bytesPerBlock = static_cast<std::uint8_t>(Number(entry.second, key, 1, 250));
        else
            Fail(entry.first, "unknown key '" + key + "' (memory, blocks, block_size)");
    }
    return st;
}

// Compares the text itself instead of using YAML's conversion, so "yes", "on" or "True" are
// refused.
bool Flag(const YAML::Node& node, const std::string& key) {
    const std::string flag = Text(node, key);
    if (flag != "true" && flag != "false") Fail(node, key + " takes true or false, not '" + flag + "'");
    return flag == "true";
}

// A device's own faults, in the words of --fault, without the faults of the line itself and
// without addresses: they hold wherever the device is.
Faults DeviceFaults(const YAML::Node& node) {
    if (!node.IsSequence()) Fail(node, "faults is a list of faults as --fault takes them");
    Faults faults;
    for (const auto& item : node) {
        const std::string text = Text(item, "a fault");
        // The bare word is handled here, before ParseFault. Address 0 stands for the device
        // itself: a device's address is 2..255, so it cannot be mistaken for a real one.
        if (text == "silent") {
            faults.silent.insert(0);
            continue;
        }
        // Each word is parsed into an empty Faults first, so the checks below see what this word
        // alone sets and not what earlier items of the list left.
        Faults one;
        if (!ParseFault(text, one))
            Fail(item, "'" + text + "' is not a fault (see cctalk-vbus --help, --fault)");
        if (one.noEcho || one.corruptEchoAt >= 0 || one.answerBadChecksum || one.answerOtherAddress ||
            one.noResync)
            Fail(item, "'" + text + "' is a fault of the line, not of one device: give it with --fault");
        // A bare "silent" never gets this far, so a filled silent set means that an address was
        // given with it.
        if (!one.silent.empty() || std::any_of(one.headerFaults.begin(), one.headerFaults.end(),
                                               [](const auto& f) { return f.address; }))
            Fail(item, "a device's own fault takes no address: '" + text + "'");
        ParseFault(text, faults);  // checked above: it adds to the device's faults as it would to the bus's
    }
    return faults;
}

// A coin or bill table: channel (1..16) to ID, for a coin also {id, path}. IDs are printable ASCII
// of the table's length.
std::vector<std::pair<int, ProfileChannel>> Channels(const YAML::Node& node, const std::string& key,
                                                     std::size_t idLength, bool paths) {
    // Checks the table against the ID length of the device kind and returns it in file order.
    // paths is true for coins, the only table whose entries may be a map with a sorter path.
    if (!node.IsMap()) Fail(node, key + " is a map of channel (1..16) to ID");
    std::vector<std::pair<int, ProfileChannel>> table;
    for (const auto& entry : node) {
        const int channel = static_cast<int>(Number(entry.first, "a channel", 1, 16));
        // Compares numbers, not the text of the keys: 1 and 01 are different YAML keys but the
        // same channel, and the second one is refused.
        if (std::any_of(table.begin(), table.end(), [&](const auto& c) { return c.first == channel; }))
            Fail(entry.first, "channel " + std::to_string(channel) + " is given twice");
        ProfileChannel c;
        // Starts as the entry's value, which is right for the plain "channel: ID" form; the map
        // form points it at the id field instead.
        YAML::Node idNode = entry.second;
        if (entry.second.IsMap()) {
            if (!paths) Fail(entry.second, key + " takes an ID for each channel");
            for (const auto& field : entry.second) {
                const std::string name = field.first.Scalar();
                if (name == "id")
                    idNode.reset(field.second);  // rebinds: assigning a node would overwrite the map
                else if (name == "path")
                    c.path = static_cast<std::uint8_t>(Number(field.second, name, 1, 8));
                else
                    Fail(field.first, "unknown key '" + name + "' (id, path)");
            }
            // Without this check idNode would still be the whole map, and the message would
            // complain about the wrong thing.
            if (!entry.second["id"])
                Fail(entry.second, "channel " + std::to_string(channel) + " needs an id");
        }
        c.id = Text(idNode, "an ID");
        // Starts above 0x20, so a space is refused: an ID has exactly idLength visible characters
        // and is not padded.
        const bool printable =
            std::all_of(c.id.begin(), c.id.end(), [](unsigned char ch) { return ch > 0x20 && ch < 0x7F; });
        if (c.id.size() != idLength || !printable)
            Fail(idNode,
                 key + " IDs take " + std::to_string(idLength) + " printable characters, not '" + c.id + "'");
        table.emplace_back(channel, std::move(c));
    }
    return table;
}

std::vector<ProfileScaling> Scaling(const YAML::Node& node) {
    if (!node.IsSequence()) Fail(node, "scaling is a list of {country, factor, decimals}");
    std::vector<ProfileScaling> list;
    for (const auto& item : node) {
        if (!item.IsMap()) Fail(item, "scaling is a list of {country, factor, decimals}");
        ProfileScaling sc;
        // Remembers that the key was there, since only country is required; a factor or decimals
        // left out keeps the default of ProfileScaling.
        bool country = false;
        for (const auto& field : item) {
            const std::string name = field.first.Scalar();
            if (name == "country") {
                sc.country = Text(field.second, name);
                if (sc.country.size() != 2 ||
                    !std::all_of(sc.country.begin(), sc.country.end(),
                                 [](unsigned char c) { return c >= 'A' && c <= 'Z'; }))
                    Fail(field.second,
                         "country takes the two capital letters of the IDs, not '" + sc.country + "'");
                country = true;
            } else if (name == "factor") {
                sc.factor = static_cast<std::uint16_t>(Number(field.second, name, 0, 65535));
            } else if (name == "decimals") {
                sc.decimals = static_cast<std::uint8_t>(Number(field.second, name, 0, 9));
            } else {
                Fail(field.first, "unknown key '" + name + "' (country, factor, decimals)");
            }
        }
        if (!country) Fail(item, "scaling needs a country");
        list.push_back(sc);
    }
    return list;
}

// An empty list is accepted and gives an empty vector, which for groups is different from leaving
// the key out.
std::vector<std::string> Words(const YAML::Node& node, const std::string& key) {
    if (!node.IsSequence()) Fail(node, key + " is a list of words");
    std::vector<std::string> words;
    for (const auto& item : node) words.push_back(Text(item, key));
    return words;
}

// Reads one device in two steps: the loop takes each key on its own, and the checks after it
// compare keys with the kind and with each other. The loop must not depend on order, because a
// YAML map may list its keys in any. taken maps an address to the first device that has it,
// clashing holds the addresses whose first device said clash: true; both must be the same objects
// for all devices of one profile.
ProfileDevice ReadDevice(const YAML::Node& node, std::set<std::uint8_t>& clashing,
                         std::map<std::uint8_t, YAML::Node>& taken) {
    if (!node.IsMap()) Fail(node, "a device is a map of kind, address and settings");
    ProfileDevice d;
    bool clash = false;
    // The key node is kept beside the table so that a table of the wrong sort is reported at the
    // key, and its text is still known after the loop.
    std::optional<std::pair<YAML::Node, YAML::Node>> tableNode;
    for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        const YAML::Node& value = entry.second;
        if (key == "kind") {
            d.kind = Text(value, key);
            const auto& kinds = DeviceKinds();
            if (std::find(kinds.begin(), kinds.end(), d.kind) == kinds.end()) {
                std::string list;
                for (const auto& k : kinds) list += (list.empty() ? "" : ", ") + k;
                Fail(value, "kind '" + d.kind + "' is not one of " + list);
            }
        } else if (key == "address") {
            // Zero is outside the range, which leaves it free to mean "no address given" in the
            // check after the loop.
            d.address = static_cast<std::uint8_t>(Number(value, key, 2, 255));
        } else if (key == "option") {
            d.option = Text(value, key);
        } else if (key == "checksum") {
            const std::string form = Text(value, key);
            if (form != "sum8" && form != "crc16")
                Fail(value, "checksum takes sum8 or crc16, not '" + form + "'");
            d.crc16 = form == "crc16";
        } else if (key == "pin") {
            // Never quoted back: a PIN does not go into a message.
            const std::string text = value.IsScalar() ? value.Scalar() : std::string();
            // Repeats the checks of Number() because that function puts the refused text into its
            // message. The upper limit is the largest value that fits the 32-bit field.
            std::uint64_t pin = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pin);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || pin < 1 ||
                pin > 0xFFFFFFFFu)
                Fail(value, "pin takes 1..4294967295");
            d.pin = static_cast<std::uint32_t>(pin);
        } else if (key == "bnv") {
            // Never quoted back, as a PIN is not.
            std::string why;
            d.bnv = cctalk::EncryptionCode::parse(value.IsScalar() ? value.Scalar() : std::string(), &why);
            if (!d.bnv) Fail(value, "bnv: " + why);
        } else if (key == "serial") {
            d.serial = static_cast<std::uint32_t>(Number(value, key, 0, 0xFFFFFF));
        } else if (key == "delay_ms") {
            // Whole milliseconds up to one hour; "2.5" is refused because the number stops at the
            // point.
            d.delayMs = static_cast<double>(Number(value, key, 0, 3'600'000));
        } else if (key == "manufacturer") {
            d.manufacturer = IdentityText(value, key);
        } else if (key == "product") {
            d.product = IdentityText(value, key);
        } else if (key == "build") {
            d.build = IdentityText(value, key);
        } else if (key == "storage") {
            d.storage = Storage(value);
        } else if (key == "coins" || key == "bills") {
            // Checked against the kind once it is known: the kind may come later in the map.
            tableNode.emplace(entry.first, entry.second);
        } else if (key == "default_path") {
            d.defaultPath = static_cast<std::uint8_t>(Number(value, key, 1, 8));
        } else if (key == "scaling") {
            d.scaling = Scaling(value);
        } else if (key == "groups") {
            d.groups = Words(value, key);
        } else if (key == "clash") {
            clash = Flag(value, key);
        } else if (key == "keep_address") {
            d.keepAddress = Flag(value, key);
        } else if (key == "faults") {
            // Replaces the whole Faults of the device, which is why byte_gap_ms is kept apart and
            // merged only after the loop. Even an empty list marks the device as faulty.
            d.faults = DeviceFaults(value);
            d.faulty = true;
        } else if (key == "byte_gap_ms") {
            d.byteGapMs = static_cast<double>(Number(value, key, 0, 1000));
        } else {
            Fail(entry.first,
                 "unknown key '" + key +
                     "' (kind, address, option, checksum, pin, bnv, serial, delay_ms, manufacturer, "
                     "product, build, storage, coins, bills, default_path, scaling, groups, faults, "
                     "byte_gap_ms, keep_address, clash)");
        }
    }
    if (d.kind.empty()) Fail(node, "a device needs a kind");
    if (d.byteGapMs) {
        // The longer gap wins: with 2 ms from faults and byte_gap_ms: 5 the device gets 5, and a
        // smaller byte_gap_ms does not shorten a gap from faults. Done here, the result is the
        // same whichever key comes first.
        d.faults.byteGapMs = std::max(d.faults.byteGapMs, *d.byteGapMs);
        d.faulty = true;
    }
    // Can only be decided now, as checksum may follow bnv in the map.
    if (d.bnv && !d.crc16) Fail(node["bnv"], "bnv needs checksum: crc16 (packet encryption is CRC-16 only)");
    if (d.address == 0) Fail(node, "a device needs an address");
    // A throwaway device of this kind, never put on a bus. It is asked what the kind can do: keep
    // host data, how long its IDs are and which command groups it knows.
    const auto sample = MakeDevice(d.kind, d.address, 0);
    if (d.storage && (!sample || !sample->keepsHostData()))
        Fail(node["storage"], d.kind + " keeps no host data");
    const bool coin = d.kind == "coin", bill = d.kind == "bill";
    if (tableNode) {
        const std::string key = tableNode->first.Scalar();
        // Two wordings come out of this: a coin device given bills reads "coin takes coins, not
        // bills", while a kind with neither table reads "has no" and the key.
        if ((key == "coins" && !coin) || (key == "bills" && !bill))
            Fail(tableNode->first,
                 d.kind + (coin || bill ? " takes " + std::string(coin ? "coins" : "bills") + ", not " + key
                                        : " has no " + key));
        const auto* acceptor = dynamic_cast<const SimulatedCreditAcceptor*>(sample.get());
        // Only the kinds coin and bill get here, each with its own table, and the ID length comes
        // from the sample instead of being repeated in this file.
        d.channels = Channels(tableNode->second, key, acceptor->idLength(), coin);
    }
    if (d.defaultPath && !coin) Fail(node["default_path"], d.kind + " has no sorter");
    if (d.scaling && !bill) Fail(node["scaling"], d.kind + " has no scaling (bills only)");
    if (d.groups) {
        for (std::size_t i = 0; i < d.groups->size(); ++i) {
            const std::string& group = (*d.groups)[i];
            const auto& known = sample->groups();
            // A group is checked against what the kind knows, and the fault is placed at the
            // offending word in the list, not at the list.
            if (std::find(known.begin(), known.end(), group) == known.end()) {
                std::string list;
                for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
                Fail(node["groups"][i],
                     d.kind + " has no group '" + group + "' (" + (list.empty() ? "none" : list) + ")");
            }
        }
        // Applies only when groups is given: an explicit list that leaves out pin contradicts a
        // PIN, and so does an empty list. Without the groups key a PIN needs nothing more.
        if (d.pin && std::find(d.groups->begin(), d.groups->end(), "pin") == d.groups->end())
            Fail(node["pin"], "pin needs the group pin in groups");
    }
    if (!DeviceTakesOption(d.kind, d.option))
        Fail(node["option"], d.kind + " takes no option '" + d.option + "'");
    // Two devices may share an address only when the profile says both mean it.
    if (const auto it = taken.find(d.address); it != taken.end()) {
        // The first device at an address has put it into clashing if it said clash, so a later one
        // passes only when it says so too. Two devices at 40 that both say clash: true are kept;
        // with it on just one of them, whichever that is, the second is refused.
        if (!clash || !clashing.count(d.address))
            Fail(node, "address " + std::to_string(d.address) + " is taken by the device at line " +
                           std::to_string(it->second.Mark().line + 1) + " (say clash: true on both)");
    } else {
        // Only the first device at an address is entered, so the message above names that one even
        // when a third device arrives.
        taken.emplace(d.address, node);
        if (clash) clashing.insert(d.address);
    }
    return d;
}

}  // namespace

// name is used both in messages and to place a relative state file, so it should be the path the
// text came from. error is written only when the result is empty.
std::optional<Profile> ParseProfile(const std::string& text, const std::string& name, std::string& error) {
    const auto where = [&](const YAML::Mark& mark) {
        return name + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1) + ": ";
    };
    try {
        const YAML::Node root = YAML::Load(text);
        // Empty text loads as a null node and ends here as well.
        if (!root.IsMap()) Fail(root, "a profile is a map with a list of devices");
        Profile profile;
        for (const auto& entry : root) {
            const std::string key = entry.first.Scalar();
            if (key == "state") {
                // Beside the profile unless it says where.
                profile.statePath = Text(entry.second, key);
                const auto slash = name.find_last_of('/');
                // Must come before the next test, since front() may not be called on an empty
                // string.
                if (profile.statePath.empty()) Fail(entry.second, "state takes a file name");
                // With the profile conf/bus.yaml, "kept.yaml" becomes conf/kept.yaml. An absolute
                // path stays as it is, and so does any path when the profile's name has no folder.
                if (profile.statePath.front() != '/' && slash != std::string::npos)
                    profile.statePath = name.substr(0, slash + 1) + profile.statePath;
            } else if (key != "devices") {
                Fail(entry.first, "unknown key '" + key + "' (devices, state)");
            }
        }
        // Read after the loop over the top-level keys, not inside it: keep_address needs to know
        // whether there is a state file, and state may stand below devices. An empty list is
        // accepted and gives a profile without devices.
        const YAML::Node devices = root["devices"];
        if (!devices || !devices.IsSequence()) Fail(root, "a profile needs a list of devices");
        std::set<std::uint8_t> clashing;
        std::map<std::uint8_t, YAML::Node> taken;
        for (const auto& node : devices) {
            profile.devices.push_back(ReadDevice(node, clashing, taken));
            if (profile.devices.back().keepAddress && profile.statePath.empty())
                Fail(node["keep_address"],
                     "keep_address needs a state file: state: FILE at the top of the profile");
        }
        return profile;
    } catch (const ProfileFault& fault) {
        error = where(fault.mark) + fault.message;
    } catch (const YAML::Exception& e) {
        // Uses msg instead of what(), which already carries a position in yaml-cpp's own form.
        error = where(e.mark) + e.msg;
    }
    return std::nullopt;
}

// An empty file is not a read error here; its empty text is refused by ParseProfile.
std::optional<Profile> ReadProfile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseProfile(text.str(), path, error);
}

std::optional<std::vector<KeptAddress>> ParseKeptAddresses(const std::string& text, const std::string& name,
                                                           std::string& error) {
    // Returns std::nullopt so that a handler can report and leave in one statement. The added
    // advice fits because the state file can be deleted without loss of the profile itself.
    const auto fail = [&](const YAML::Mark& mark, const std::string& message) {
        error = name + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1) + ": " +
                message + " (delete the file to start from the profile's addresses)";
        return std::nullopt;
    };
    try {
        const YAML::Node root = YAML::Load(text);
        std::vector<KeptAddress> kept;
        // An empty file, or one with nothing but comments, keeps no addresses and is no fault.
        if (root.IsNull()) return kept;
        // A root that is not a map is swapped for a null node, as looking up a key in a plain
        // scalar would make yaml-cpp throw; the sequence check then gives one message for both
        // cases.
        const YAML::Node list = root.IsMap() ? root["addresses"] : YAML::Node();
        if (!list || !list.IsSequence()) Fail(root, "a state file is a map with a list of addresses");
        for (const auto& item : list) {
            // Keys beyond these three are passed over. Whether place and kind still match a device
            // of the profile is not looked at here; the caller gets them as they stand in the
            // file.
            if (!item.IsMap() || !item["place"] || !item["kind"] || !item["address"])
                Fail(item, "an address kept is a map of place, kind and address");
            // Like a device, the file never puts one at the broadcast address or the host's.
            kept.push_back({static_cast<std::size_t>(Number(item["place"], "place", 0, 100000)),
                            Text(item["kind"], "kind"),
                            static_cast<std::uint8_t>(Number(item["address"], "address", 2, 255))});
        }
        return kept;
    } catch (const ProfileFault& fault) {
        return fail(fault.mark, fault.message);
    } catch (const YAML::Exception& e) {
        return fail(e.mark, e.msg);
    }
}

std::optional<std::vector<KeptAddress>> ReadKeptAddresses(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        // No file yet is the normal state before any address was kept, so it gives an empty list.
        // Other failures, such as missing permission, are reported so that kept addresses are not
        // silently ignored. errno is read right after the failed open, before another call can
        // change it.
        if (errno == ENOENT) return std::vector<KeptAddress>{};
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseKeptAddresses(text.str(), path, error);
}

// Writes a new file beside the old one and renames it over path, so a failed write leaves the old
// state in place. The new name is in the same folder because a rename does not work across file
// systems. Returns nothing on success, the error otherwise.
std::optional<std::string> WriteKeptAddresses(const std::string& path, const std::vector<KeptAddress>& kept) {
    const std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << "# cctalk-vbus: the addresses that devices with keep_address were moved to (251, 250),\n"
               "# by their place in the profile. Delete this file to start from the profile's addresses.\n"
               "addresses:\n";
        // The address is cast to int because a stream prints a uint8_t as a character: 40 would
        // come out as "(".
        for (const auto& k : kept)
            out << "  - {place: " << k.place << ", kind: " << k.kind << ", address: " << int(k.address)
                << "}\n";
        // Pushes the buffered text out so that a full disk shows in the check below; without it
        // the failure would come when the stream closes, unseen, and the rename would go ahead.
        out.flush();
        if (!out) return "cannot write " + fresh + ": " + std::strerror(errno);
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        // Copied before remove(), which may change errno itself.
        const std::string why = std::strerror(errno);
        std::remove(fresh.c_str());
        return "cannot write " + path + ": " + why;
    }
    return std::nullopt;
}

// Lists the paths in order of preference: the program's own folder, then the data folder relative
// to it, then the fixed data folder, the last two only when the build defines them. An empty
// programDir skips the first two, which would otherwise point at the root folder.
std::vector<std::string> DefaultProfileCandidates(const std::string& programDir) {
    std::vector<std::string> folders;
    if (!programDir.empty()) {
        folders.push_back(programDir);
#ifdef CCTALK_VBUS_DATA_FROM_BIN
        folders.push_back(programDir + "/" + CCTALK_VBUS_DATA_FROM_BIN);
#endif
    }
#ifdef CCTALK_VBUS_DATA_DIR
    folders.push_back(CCTALK_VBUS_DATA_DIR);
#endif
    std::vector<std::string> candidates;
    for (const auto& folder : folders) {
        const std::string path = folder + "/" + kDefaultProfileName;
        // Keeps a folder from being tried and named twice when two sources give the same text;
        // different spellings of one folder still count as two.
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
            candidates.push_back(path);
    }
    return candidates;
}

std::optional<Profile> ReadDefaultProfile(const std::string& programDir, std::string& error) {
    const auto candidates = DefaultProfileCandidates(programDir);
    // The first file that opens decides. If it has a fault, that fault is the result and later
    // candidates are not tried, so a broken file near the program is not hidden by another one.
    for (const auto& path : candidates)
        if (std::ifstream(path)) return ReadProfile(path, error);
    error = std::string("no default bus: ") + kDefaultProfileName + " is not in";
    // Cuts off the file name, as the message lists only the folders that were searched.
    for (const auto& path : candidates) error += " " + path.substr(0, path.find_last_of('/'));
    return std::nullopt;
}

}  // namespace vbus
