// SPDX-License-Identifier: GPL-3.0-or-later
#include "StimulusTable.h"

#include <algorithm>
#include <charconv>

#include "Alphabet.h"
#include "Letters.h"
#include "Pronunciation.h"
#include "Stress.h"
#include "Syllables.h"

namespace pseudowords {

namespace {

// Fills every column except old20, which Describe adds either one word at a time or in a threaded
// batch.
Row Shape(const Model& model, const Word& w) {
  Row row;
  row.word = Marked(w);
  row.syllables = russian::CountSyllables(w.letters);
  row.division = russian::Hyphenate(w.letters);
  row.skeleton = Skeleton(w.letters);
  // Word stress counts vowels from 0; the column counts from 1.
  row.stress = w.stress + 1;
  row.ipa = russian::Ipa(russian::Transcribe(w.letters, w.stress));
  const std::vector<Counts>& pairs = model.tables().pairs;
  std::uint64_t sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < w.letters.size(); ++i) {
    const std::uint32_t f =
        pairs[static_cast<std::size_t>(LetterCode(w.letters[i]) * kLetterCodes + LetterCode(w.letters[i + 1]))].forms;
    row.pairMin = count == 0 ? f : std::min(row.pairMin, f);
    sum += f;
    ++count;
  }
  // A one-letter word has no pairs, and both pair columns are written empty.
  row.hasPairs = count > 0;
  row.pairMean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
  return row;
}

std::string Fixed(double v, int decimals) {
  char buf[64];
  // std::to_chars ignores the locale, so the decimal mark is always a point.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string Field(const std::string& v, TableFormat format) {
  if (format == TableFormat::Tsv) return v;
  // CSV quotes a field only when it holds a comma, a quote, CR or LF, doubling each inner quote:
  // a"b becomes "a""b". TSV fields pass through unchanged.
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (const char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  return q += '"';
}

}  // namespace

Row Describe(const Model& model, const Word& word) {
  Row row = Shape(model, word);
  row.old20 = model.realWords().Old20(word.letters);
  return row;
}

std::vector<Row> Describe(const Model& model, const std::vector<Word>& words, int threads) {
  std::vector<std::u32string> letters;
  letters.reserve(words.size());
  for (const Word& w : words) letters.push_back(w.letters);
  // OLD20 runs as one batch over the threads, and old20[i] lines up with words[i] when rows are
  // filled below.
  const std::vector<double> old20 = model.realWords().Old20(letters, threads);
  std::vector<Row> rows;
  rows.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    rows.push_back(Shape(model, words[i]));
    rows.back().old20 = old20[i];
  }
  return rows;
}

TableFormat TableFormatFor(std::string_view path) {
  // The last four characters are taken, or the whole path if it is shorter.
  std::string tail(path.substr(path.size() >= 4 ? path.size() - 4 : 0));
  // ASCII alone: std::tolower follows the user's locale, and a Turkish one keeps 'I' as it is.
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return tail == ".tsv" || tail == ".tab" ? TableFormat::Tsv : TableFormat::Csv;
}

std::string TableHeader(TableFormat format) {
  const char* names[] = {"word", "syllables", "division", "skeleton", "stress", "ipa", "old20", "pair_freq_min", "pair_freq_mean"};
  const char sep = format == TableFormat::Csv ? ',' : '\t';
  std::string line;
  for (const char* n : names) {
    if (!line.empty()) line += sep;
    line += n;
  }
  // CSV lines end in CRLF and TSV lines in LF, the same as in TableLine.
  return line += format == TableFormat::Csv ? "\r\n" : "\n";
}

std::string TableLine(const Row& row, TableFormat format) {
  const std::string fields[] = {row.word,
                                std::to_string(row.syllables),
                                row.division,
                                row.skeleton,
                                std::to_string(row.stress),
                                row.ipa,
                                Fixed(row.old20, 2),
                                row.hasPairs ? std::to_string(row.pairMin) : "",
                                row.hasPairs ? Fixed(row.pairMean, 1) : ""};
  const char sep = format == TableFormat::Csv ? ',' : '\t';
  std::string line;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i) line += sep;
    line += Field(fields[i], format);
  }
  return line += format == TableFormat::Csv ? "\r\n" : "\n";
}

void WriteTable(std::ostream& out, const std::vector<Row>& rows, TableFormat format) {
  out << TableHeader(format);
  for (const Row& r : rows) out << TableLine(r, format);
}

}  // namespace pseudowords
