// A fight of fuzzed names and figures through the CSV export, read back by a strict CSV reader:
// every record holds its thirteen cells, each name comes back as it was (with the apostrophe
// that keeps a formula-like name text), no figure is marked or quoted, and no CR or LF escapes
// its quotes to split a record. The chat summary and the file name take the same fight.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/exports.h"
#include "kezo/summary.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using Record = std::vector<std::string>;

// RFC 4180 with CR LF after every record; nothing for text that breaks its rules.
std::optional<std::vector<Record>> readCsv(std::string_view text) {
  std::vector<Record> records;
  Record record;
  size_t i = 0;
  while (i < text.size()) {
    std::string cell;
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        cell += text[i];
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        if (text[i] == '"' || text[i] == '\n') return std::nullopt;
        cell += text[i++];
      }
    }
    record.push_back(std::move(cell));
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (text.substr(i, 2) != "\r\n") return std::nullopt;
    i += 2;
    records.push_back(std::move(record));
    record.clear();
  }
  return records;
}

bool startsLikeAFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

double fuzzedFigure(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();  // any double, infinities and NaN included
    case 1:
      return -in.ConsumeFloatingPointInRange<double>(0, 1e6);
    default:
      return in.ConsumeFloatingPointInRange<double>(0, 1e7);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  kezo::FightSummary summary;
  summary.name = in.ConsumeRandomLengthString(64);
  summary.durationMs = fuzzedFigure(in);
  summary.startedAt = fuzzedFigure(in);
  if (in.ConsumeBool()) summary.area = in.ConsumeRandomLengthString(32);
  size_t rows = in.ConsumeIntegralInRange<size_t>(0, 6);
  for (size_t r = 0; r < rows; ++r) {
    kezo::SummaryRow row;
    row.name = in.ConsumeRandomLengthString(48);
    row.key = row.name;
    row.kind = in.ConsumeBool() ? "player" : in.ConsumeRandomLengthString(12);
    for (double* figure : {&row.damage, &row.dps, &row.healing, &row.hps, &row.overheal, &row.taken,
                           &row.dtps, &row.threat, &row.tps, &row.critRate}) {
      *figure = fuzzedFigure(in);
    }
    row.deaths = in.ConsumeIntegral<int64_t>();
    summary.rows.push_back(std::move(row));
  }

  std::string csv = kezo::fightToCsv(summary);
  std::optional<std::vector<Record>> records = readCsv(csv);
  check(records.has_value() && records->size() == summary.rows.size() + 1);
  for (size_t r = 0; r < summary.rows.size(); ++r) {
    const Record& record = (*records)[r + 1];
    const kezo::SummaryRow& row = summary.rows[r];
    check(record.size() == 13);
    for (size_t cell : {0u, 1u}) {
      const std::string& original = cell == 0 ? row.name : row.kind;
      check(record[cell] == (startsLikeAFormula(original) ? "'" + original : original));
    }
    for (size_t cell = 2; cell < 13; ++cell) {
      check(!record[cell].empty() && record[cell][0] != '\'');
    }
  }
  // A cell on its own reads back the same way.
  std::string text = in.ConsumeRemainingBytesAsString();
  std::optional<std::vector<Record>> single = readCsv(kezo::csvField(text) + "\r\n");
  check(single && single->size() == 1 && single->front().size() == 1);
  check(single->front().front() == (startsLikeAFormula(text) ? "'" + text : text));

  kezo::chatSummary(summary, 8);
  kezo::exportFileName(summary);
  return 0;
}
