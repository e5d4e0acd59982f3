// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech rendered into WAV files: one text into one file, or a batch of
// lines each into a file named after it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "BatchName.h"
#include "SpeechLib_TLB.h"
#include "Text.h"

namespace render {

inline constexpr const char* kSingleFileName = "test0.wav";

// Opens `out` on `fileName`, binds `voice` to it, runs `speak` and closes the
// file. Only a render that completes puts a file under the name; one that
// fails leaves whatever had the name before. `voice` stays bound to `out`.
void RenderToFile(SpeechLib::TSpFileStream& out, SpeechLib::TSpVoice& voice,
                  const std::string& fileName, const std::function<void()>& speak);

// Where a batch writes and what it must not overwrite.
struct BatchOptions {
  std::filesystem::path outDir;    // line + ".wav" lands here; empty: the working directory
  std::filesystem::path listFile;  // the list the lines came from, never written over
  // Runs before line k (from 1) of n, blank lines included.
  std::function<void(std::size_t k, std::size_t n)> progress;
};

// Each line, first to last, spoken into line + ".wav" in options.outDir.
// Blank lines are skipped. Stops at the first line that is refused
// (BatchNameProblem) or fails, throwing a kelvora::Error of the same fault
// whose message begins "Строка k «line»"; files already written stay, and
// the failing line's file is not written.
void RenderBatch(const text::TStringList& lines, SpeechLib::TSpFileStream& out, SpeechLib::TSpVoice& voice,
                 const BatchOptions& options);

}  // namespace render
