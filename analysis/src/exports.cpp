#include "kezo/exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kezo/format.h"
#include "kezo/text.h"

namespace kezo {

std::string csvField(std::string_view text) {
  // A spreadsheet runs a cell that starts like a formula; the apostrophe keeps it text.
  bool formulaLike =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  std::string_view apostrophe = formulaLike ? "'" : "";
  // Spreadsheets end a record at a lone CR as well as at LF.
  if (text.find_first_of("\",\n\r") == std::string_view::npos) {
    return std::string(apostrophe) + std::string(text);
  }
  std::string out = "\"";
  out += apostrophe;
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvField(int64_t count) {
  return formatPlainInteger(count);
}

std::string fightToCsv(const FightSummary& summary) {
  std::string out =
      "Name,Type,Damage,DPS,Healing,HPS,Overheal %,Damage taken,DTPS,Threat,TPS,Crit %,Deaths\r\n";
  // Figures are written as they are: a minus sign there is a number, not a formula.
  auto integer = [](double x) { return formatPlainInteger(roundHalfUp(x)); };
  auto oneDecimal = [](double x) { return formatFixed(x, 1); };
  for (const SummaryRow& row : summary.rows) {
    const std::string fields[] = {
        csvField(row.name),
        csvField(row.kind),
        integer(row.damage),
        oneDecimal(row.dps),
        integer(row.healing),
        oneDecimal(row.hps),
        oneDecimal(row.overheal * 100),
        integer(row.taken),
        oneDecimal(row.dtps),
        integer(row.threat),
        oneDecimal(row.tps),
        oneDecimal(row.critRate * 100),
        csvField(row.deaths),
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      if (i > 0) out += ',';
      out += fields[i];
    }
    out += "\r\n";
  }
  return out;
}

std::string chatSummary(const FightSummary& summary, std::size_t limit) {
  std::string out = "Kezo Rezov | " + summary.name;
  if (summary.area && !summary.area->empty()) out += " @ " + *summary.area;
  out += " | " + formatDuration(summary.durationMs);
  if (summary.outcome) {
    out += " | " + *summary.outcome;
    if (summary.pull) out += ", pull " + std::to_string(*summary.pull);
  }

  auto rankLine = [&](std::string_view label, const std::vector<const SummaryRow*>& rows,
                      double SummaryRow::*rate) {
    out += '\n';
    out += label;
    for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
      if (i > 0) out += "  ";
      out += std::to_string(i + 1) + ". " + rows[i]->name + " " + formatNumber(rows[i]->*rate);
    }
  };

  std::vector<const SummaryRow*> dealers;
  std::vector<const SummaryRow*> healers;
  for (const SummaryRow& row : summary.rows) {
    if (row.damage > 0) dealers.push_back(&row);
    if (row.healing > 0) healers.push_back(&row);
  }
  if (!dealers.empty()) rankLine("DPS: ", dealers, &SummaryRow::dps);
  if (!healers.empty()) {
    std::stable_sort(healers.begin(), healers.end(),
                     [](const SummaryRow* a, const SummaryRow* b) { return a->hps > b->hps; });
    rankLine("HPS: ", healers, &SummaryRow::hps);
  }
  if (!summary.deaths.empty()) {
    out += "\nDeaths: ";
    for (std::size_t i = 0; i < summary.deaths.size(); ++i) {
      if (i > 0) out += ", ";
      out += summary.deaths[i].name;
    }
  }
  return out;
}

namespace {

bool isFileNameChar(char c) {
  return isWordChar(c) || c == '-';
}

// Proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string exportFileName(const FightSummary& summary) {
  std::string out = "kezo-";
  bool inRun = false;
  // Bytes of a multi-byte character are never file-name characters, so a run of them collapses
  // into one "_" just like a run of whole characters.
  for (char c : summary.name) {
    if (isFileNameChar(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += '_';
      inRun = true;
    }
  }
  if (summary.outcome) out += "-" + *summary.outcome;
  if (summary.pull) out += "-pull" + std::to_string(*summary.pull);
  double startedAt = std::isfinite(summary.startedAt) ? summary.startedAt : 0;
  // Beyond the range of a date, as for JavaScript's Date, fall back to the epoch.
  if (std::fabs(startedAt) > 8.64e15) startedAt = 0;
  int64_t days = static_cast<int64_t>(std::floor(startedAt / 86400000));
  auto secondOfDay =
      static_cast<int>(std::floor((startedAt - static_cast<double>(days) * 86400000) / 1000));
  int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, year, month, day);
  // The time of day too: two pulls of one night must not propose the same file.
  char date[48];
  std::snprintf(date, sizeof date, "-%04lld-%02d-%02d-%02d%02d%02d.csv",
                static_cast<long long>(year), month, day, secondOfDay / 3600, secondOfDay / 60 % 60,
                secondOfDay % 60);
  return out + date;
}

}  // namespace kezo
