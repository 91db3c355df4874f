#pragma once

#include <map>
#include <optional>
#include <string>

#include "sequences/Sequence.h"

namespace sequences {

// What is wrong with a file and where: "FILE:LINE:COLUMN: MESSAGE" (no position when it has none).
struct FileError {
    std::string file;
    Position at;
    std::string message;
    std::string text() const;
};

struct ReadResult {
    std::optional<Sequence> sequence;
    FileError error;  // when there is no sequence
};

using Vars = std::map<std::string, std::string>;

// Reads and checks a whole sequence from its text; fileName names it in messages. commandVars win
// over the file's own vars.
ReadResult ReadSequenceText(const std::string& text, const std::string& fileName,
                            const Vars& commandVars = {});
// The same from a file, refused when it is over kMaxFileBytes or cannot be read.
ReadResult ReadSequenceFile(const std::string& path, const Vars& commandVars = {});

// What a run has from outside the file: a control socket, an operator or an assumed answer.
struct RunNeeds {
    bool controlSocket = false;
    bool canAsk = false;
};
// The first thing the file needs that the run lacks, at the step that needs it; nullopt when none.
std::optional<FileError> CheckNeeds(const Sequence& sequence, const RunNeeds& has);

// Parses "0F 00", "0f00", "ascii:TEXT" into pattern bytes; ?? only where wildcards is set.
// False with a reason when the text is no such thing.
bool ParseBytes(const std::string& text, bool wildcards, BytePattern& bytes, std::string& reason);

// Puts in the values of ${NAME} from vars; names not in vars are left as written when keepUnknown,
// else they are an error. False with a reason when a name is unknown or the result is too long.
bool Substitute(const std::string& text, const Vars& vars, bool keepUnknown, std::string& out,
                std::string& reason);

}  // namespace sequences
