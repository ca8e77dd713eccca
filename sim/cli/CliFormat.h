// The array CLI's output layouts: tables, property lists, capacities and the row filter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavso::sim {

struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

using Properties = std::vector<std::pair<std::string, std::string>>;

// Lines (without line ends): an empty line, the header, the dash line and one line per row, every
// column as wide as its widest cell; an empty cell prints as "--". Every cell is padded to its
// column's width, the last one too, as the array prints it: a reader that takes the last column
// to the end of the line gets its trailing blanks.
std::vector<std::string> renderTable(const Table& t);
// "  <name padded> : <value>"; `indent` is false for the welcome text's summary.
std::vector<std::string> renderProperties(const Properties& p, bool indent = true);

// "10.000GB", "1.500TB" from 512-byte sectors.
std::string formatCapacity(uint64_t sectors);
// A time as the array prints it, in UTC: "2026-12-11/09:00:00 UTC+00:00".
std::string formatArrayTime(int64_t secondsSinceEpoch);
// A whole number and a unit (sectors, KB, MB, GB, TB, PB; case-insensitive) into sectors; none on
// error.
std::optional<uint64_t> parseCapacity(const std::string& text);

struct RowFilter {
    std::string column;  // with "\s" already turned into spaces
    std::string value;
};
// Splits "cmd |filterRow column=.. predict=equal_to value=.." into the command and the filter.
// A malformed filter leaves `error` set to the parameter at fault.
struct SplitCommand {
    std::string command;
    std::optional<RowFilter> filter;
    std::string error;
};
SplitCommand splitRowFilter(const std::string& line);
// A value with a blank or "|" is written between double quotes: the first `c` outside them; npos
// when there is none.
size_t findUnquoted(const std::string& line, char c);
// The value without its quotes; nullopt when its quotes do not enclose it whole (a value cannot
// hold a double quote).
std::optional<std::string> unquoted(const std::string& value);
// Keeps the rows whose cell in the filter's column equals its value; an unknown column keeps all.
void applyRowFilter(Table& t, const RowFilter& f);

}  // namespace tavso::sim
