// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files written in a child process forked from one that has never spoken.
// eSpeak NG's wave generator keeps state from one text to the next that no
// call clears, so a long-lived process that speaks writes a slightly
// different file each time. A child of a process that never spoke starts
// from the same state every time, as kelvora-cli's workers do: the same
// inputs give the same bytes, and the same bytes as kelvora-cli.
//
// StartApart forks that process (the forker) while this one is still
// single-threaded and silent; it lives until this process ends. Each
// request then forks a child of the forker, which writes the files and
// reports back. One request at a time.

#include <atomic>
#include <string>

#include "Files.h"
#include "Lines.h"
#include "Text.h"

namespace batch {

// Call once, before any thread starts and before anything is spoken. Throws
// a world error when the process cannot be forked.
void StartApart();

// As render::RenderFile, in a child. A relative path is taken from this
// process's working directory. Throws as RenderFile does, and a world error
// when StartApart was not called or the child died.
void RenderFileApart(const std::string& text, const std::string& path, const render::Speech& speech,
                     const render::FileSettings& settings, const std::atomic<bool>& stop);

// As RenderLines, in a child; `options.progress` runs here.
void RenderLinesApart(const text::TStringList& lines, const render::Speech& speech,
                      const render::FileSettings& settings, const LinesOptions& options,
                      const std::atomic<bool>& stop);

}  // namespace batch
