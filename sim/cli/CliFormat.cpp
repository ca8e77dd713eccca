/*
 * Formats the CLI's output and parses its small text conventions: aligned tables, name/value
 * property lists, UTC times, capacities in 512-byte sectors, and a trailing "|filterRow" clause.
 * findUnquoted and unquoted define how a double-quoted value hides blanks and bars. The row-filter
 * split here and the interpreter's word split both rely on them. A handler's table is narrowed by
 * applyRowFilter and then printed by renderTable. Both show an empty or missing cell as "--", so a
 * filter on "--" matches what the user sees.
 */
#include "sim/cli/CliFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace tavso::sim {

namespace {

std::string pad(const std::string& s, size_t width) {
    // The min stops the count from wrapping when the text is already wider than the column; such
    // text comes back unpadded.
    return s + std::string(width - std::min(width, s.size()), ' ');
}

std::string trim(const std::string& s) {
    // Only blanks are trimmed, not tabs or other whitespace.
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

size_t findUnquoted(const std::string& line, char c) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Every quote flips the state, so a `c` between a pair of quotes is skipped. In `name="a
        // b" x` the first unquoted blank is the one before x.
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == c && !quoted) {
            return i;
        }
    }
    return std::string::npos;
}

std::optional<std::string> unquoted(const std::string& value) {
    if (value.find('"') == std::string::npos) {
        return value;
    }
    // A quoted value must be exactly one pair of quotes at both ends. "\"a b\"" gives "a b", while
    // "a\"b" or "\"a\"b\"" give nullopt.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"' ||
        value.find('"', 1) != value.size() - 1) {
        return std::nullopt;
    }
    return value.substr(1, value.size() - 2);
}

std::vector<std::string> renderTable(const Table& t) {
    auto cell = [](const std::string& s) { return s.empty() ? std::string("--") : s; };
    std::vector<size_t> widths;
    for (const auto& h : t.headers) {
        widths.push_back(h.size());
    }
    // Widths start at the header lengths and grow to the widest shown cell. Cells beyond the
    // header count are ignored, and a short row is filled with "--" below.
    for (const auto& row : t.rows) {
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], cell(row[i]).size());
        }
    }
    auto line = [&](auto&& text) {
        std::string out = " ";
        for (size_t i = 0; i < widths.size(); ++i) {
            // Each line starts with a blank, each column adds a blank before it, and a blank
            // separates columns. Headers ID, Name over the row {"7", ""} give "  ID  Name", "  --
            // ----" and "  7   --  ".
            out += " " + pad(text(i), widths[i]) + (i + 1 < widths.size() ? " " : "");
        }
        return out;
    };
    std::vector<std::string> out{""};
    out.push_back(line([&](size_t i) { return t.headers[i]; }));
    out.push_back(line([&](size_t i) { return std::string(widths[i], '-'); }));
    for (const auto& row : t.rows) {
        out.push_back(line([&](size_t i) { return i < row.size() ? cell(row[i]) : std::string("--"); }));
    }
    return out;
}

std::vector<std::string> renderProperties(const Properties& p, bool indent) {
    size_t width = 0;
    for (const auto& [name, value] : p) {
        width = std::max(width, name.size());
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : p) {
        // An empty value ends the line at the colon, with no blank after it.
        out.push_back((indent ? "  " : "") + pad(name, width) + " :" + (value.empty() ? "" : " " + value));
    }
    return out;
}

std::string formatArrayTime(int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    // gmtime_r is the POSIX reentrant form, so it fills the local tm rather than a shared static
    // one.
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d/%H:%M:%S UTC+00:00", &tm);
    return buf;
}

std::string formatCapacity(uint64_t sectors) {
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    // Halving 512-byte sectors gives kilobytes, so 1 sector prints as "0.500KB".
    double v = static_cast<double>(sectors) / 2.0;  // KB
    size_t u = 0;
    // Example: 3221225472 sectors is 1610612736 KB, then 1572864 MB, 1536 GB and 1.5 TB, printed
    // "1.500TB". The index stops at PB, so larger sizes print as thousands of PB.
    while (v >= 1024.0 && u + 1 < sizeof units / sizeof *units) {
        v /= 1024.0;
        ++u;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f%s", v, units[u]);
    return buf;
}

std::optional<uint64_t> parseCapacity(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        ++digits;
    }
    // At most 18 digits keeps the number below 10^18, so std::stoull cannot overflow. The unit is
    // everything after the digits, so a blank before it makes the unit unknown.
    if (digits == 0 || digits > 18) {
        return std::nullopt;
    }
    std::string unit = text.substr(digits);
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::toupper(c); });
    static const std::pair<const char*, uint64_t> units[] = {{"SECTORS", 1},
                                                             {"KB", 2},
                                                             {"MB", 2048},
                                                             {"GB", 2048ull * 1024},
                                                             {"TB", 2048ull * 1024 * 1024},
                                                             {"PB", 2048ull * 1024 * 1024 * 1024}};
    uint64_t n = std::stoull(text.substr(0, digits));
    for (const auto& [name, factor] : units) {
        if (unit == name) {
            // Zero is rejected, and the product is checked against UINT64_MAX before multiplying.
            // "10gb" becomes unit "GB" and 10 × 2097152 = 20971520 sectors. A missing or unknown
            // unit, as in "10", falls through to nullopt.
            if (n == 0 || n > UINT64_MAX / factor) {
                return std::nullopt;
            }
            return n * factor;
        }
    }
    return std::nullopt;
}

SplitCommand splitRowFilter(const std::string& line) {
    SplitCommand out;
    // A "|" inside a quoted value belongs to the value.
    size_t bar = findUnquoted(line, '|');
    // Without an unquoted bar the whole trimmed line is the command, with no filter and no error.
    if (bar == std::string::npos) {
        out.command = trim(line);
        return out;
    }
    out.command = trim(line.substr(0, bar));
    std::string rest = trim(line.substr(bar + 1));
    static const std::string kFilter = "filterRow ";
    static const std::string kColumn = "column=";
    static const std::string kPredict = " predict=equal_to value=";
    // The keyword match is case-sensitive and needs a blank after it, so a bare "filterRow" is an
    // error too.
    if (rest.compare(0, kFilter.size(), kFilter) != 0) {
        out.error = "filterRow";
        return out;
    }
    rest = trim(rest.substr(kFilter.size()));
    size_t predict = rest.find(kPredict);
    if (rest.compare(0, kColumn.size(), kColumn) != 0 || predict == std::string::npos) {
        // When both the column prefix and the predicate are wrong, the column is the one reported.
        out.error = rest.compare(0, kColumn.size(), kColumn) != 0 ? "column" : "predict";
        return out;
    }
    RowFilter f;
    // The column is the text between "column=" and the predicate. "column=Health\sStatus
    // predict=equal_to value=Normal" gives column "Health Status" and value "Normal".
    f.column = rest.substr(kColumn.size(), predict - kColumn.size());
    for (size_t pos; (pos = f.column.find("\\s")) != std::string::npos;) {
        f.column.replace(pos, 2, " ");
    }
    // The value may be quoted to hold blanks or a bar. A broken quote is reported as "value".
    const std::optional<std::string> value = unquoted(trim(rest.substr(predict + kPredict.size())));
    if (!value) {
        out.error = "value";
        return out;
    }
    f.value = *value;
    out.filter = f;
    return out;
}

void applyRowFilter(Table& t, const RowFilter& f) {
    auto col = std::find(t.headers.begin(), t.headers.end(), f.column);
    // Headers are matched exactly and case-sensitively.
    if (col == t.headers.end()) {
        return;
    }
    size_t i = static_cast<size_t>(col - t.headers.begin());
    auto& rows = t.rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const std::vector<std::string>& r) {
                                  // An empty or missing cell compares as "--", the text
                                  // renderTable prints for it. The value must match exactly, case
                                  // included.
                                  std::string c = i < r.size() && !r[i].empty() ? r[i] : "--";
                                  return c != f.value;
                              }),
               rows.end());
}

}  // namespace tavso::sim
