// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which lines of a batch list become files, and which are refused. The window
// and the command line both decide through here.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

// The name a line's file takes, ".wav" aside: the line without its stress
// marks, so пак+ута is spoken as marked into пакута.wav.
std::string FileNameOf(std::string_view line);

// An empty line, or one of spaces and tabs only (Unicode spaces too): it
// names nothing, so it is skipped and writes no file.
bool IsBlankBatchLine(std::string_view line);

// Why `line` cannot name its file line + ".wav" in `outDir`, or nothing if it
// can. A line is refused when it could lead out of the folder (it holds "/",
// or is "." or ".."), when it holds a control character (U+0000 to U+001F,
// U+007F), when its file name would be longer than 255 bytes, or when its
// file would be `listFile` itself. The reason is a
// Russian phrase that completes "Строка k «…» …".
std::optional<std::string> BatchNameProblem(std::string_view line, const std::filesystem::path& listFile,
                                            const std::filesystem::path& outDir);

// The line as a message quotes it (kelvora::Quote), control characters shown
// as their visible symbols (U+2400 to U+2421) so the message stays readable.
std::string QuoteBatchLine(std::string_view line);

// "Строка k «line»", as every message about a line of a list begins.
std::string LineRef(std::size_t lineNumber, std::string_view line);

}  // namespace batch
