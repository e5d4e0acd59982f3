#pragma once
// Speech rendered into WAV files: one text into one file, or a batch of
// lines each into a file named after it.

#include <cstddef>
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

// Each line, first to last, spoken into line + ".wav" in the working
// directory. `progress(k, n)` runs before line k (from 1) of n. Stops at the
// first line that fails, throwing an error that names it; files already
// written stay.
void RenderBatch(const text::TStringList& lines, SpeechLib::TSpFileStream& out,
                 SpeechLib::TSpVoice& voice,
                 const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace render
