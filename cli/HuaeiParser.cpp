/*
 * Reads the array's CLI replies in two shapes: tables whose header is underlined by a line of
 * dashes, and property lists of "name : value" lines. ReadTable walks the text with ForEachLine,
 * takes the first dash line as the column layout through ReadDashLine, and keeps every later line
 * as a row, each a view into the caller's text. GetValue, GetValueList and GetClumns then cut
 * cells from those rows with CellValue, while GetOlderDeletedLUN takes the first word under each
 * of the first two columns. ParseObjectProps builds the name-value list that GetIndexByPropName
 * and GetObjProp search, and CheckSnapResults searches the whole reply for one success sentence
 * per snapshot.
 */
#include "cli/HuaeiParser.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/CloneArrayDialogue.h"

namespace {

const char* const kPropSeparator = " : ";

// Calls f with each line of the text, in place: lines end at every CR and every LF; empty lines
// vanish. Large listings are read without copying a line.
template <class F>
void ForEachLine(const char* text, F f) {
    const char* p = text;
    while (*p) {
        // Runs of CR and LF are skipped together below, so "a\r\n\r\nb" gives just the lines a and
        // b.
        size_t n = std::strcspn(p, "\r\n");
        if (n > 0) {
            f(std::string_view(p, n));
        }
        p += n;
        while (*p == '\r' || *p == '\n') {
            ++p;
        }
    }
}

std::string_view Trimmed(std::string_view text) {
    // Only spaces are trimmed and tabs stay: "  a b  " gives "a b", and a line of nothing but
    // spaces gives an empty view.
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) {
        return std::string_view();
    }
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool ReadDashLine(std::string_view l, std::vector<ColumnInfo>& columns) {
    columns.clear();
    // A dash line holds only spaces, dashes and CRs and has at least one dash after a space; any
    // other line, the header included, is rejected and leaves no columns.
    if (l.find_first_not_of(" -\r") != std::string_view::npos || l.find(" -") == std::string_view::npos) {
        return false;
    }
    // A carriage return ends the line; it is no part of the last column.
    l = l.substr(0, l.find('\r'));
    // Each column starts two past a double space and ends at the next one, so "  ----  ---" gives
    // {2,4} and {8,3}; a single space does not split a column, and four spaces in a row yield an
    // empty run, which is dropped.
    size_t gap = l.find("  ");
    while (gap != std::string_view::npos) {
        size_t start = gap + 2;
        gap = l.find("  ", start);
        size_t end = gap == std::string_view::npos ? l.size() : gap;
        if (end > start) {
            columns.push_back(ColumnInfo{static_cast<int>(start), static_cast<int>(end - start)});
        }
    }
    return true;
}

// A table: its columns and the rows after the first dash line, as views into the caller's text.
struct Table {
    std::vector<ColumnInfo> columns;
    std::vector<std::string_view> rows;
    bool found = false;
};

Table ReadTable(const char* text) {
    Table t;
    // Every line after the first dash line is a row, later dash lines and any trailing text
    // included.
    ForEachLine(text, [&](std::string_view line) {
        if (t.found) {
            t.rows.push_back(line);
        } else if (ReadDashLine(line, t.columns)) {
            t.found = true;
        }
    });
    // Without a dash line there are no columns and no rows, so every caller sees an empty table.
    if (!t.found) {
        t.columns.clear();
    }
    return t;
}

// The cut rule: when the second character after the column's extent is a space, the value ends at
// the start of the run of spaces reaching back from it (never before the column's start);
// otherwise it runs to the end of the row.
std::string CellValue(std::string_view row, const ColumnInfo& c) {
    size_t start = static_cast<size_t>(c.start);
    if (start >= row.size()) {
        return std::string();
    }
    size_t end = row.size();
    // Example with column {2,4}: in "  abcd  efg" the probe at 7 is a space, so the cell ends at 6
    // and is "abcd"; in "  abcdefgh x" the probe hits 'f' and the cell is "abcdefgh x".
    size_t probe = start + static_cast<size_t>(c.width) + 1;
    if (probe < row.size() && row[probe] == ' ') {
        end = probe;
        while (end > start && row[end - 1] == ' ') {
            --end;
        }
    }
    return std::string(row.substr(start, end - start));
}

bool ValidColumn(const Table& t, int column) {
    // Negative indexes and indexes past the dash line's column count are rejected.
    return column >= 0 && static_cast<size_t>(column) < t.columns.size();
}

// The row's text from offset up to the next space or the row's end.
std::string WordAt(std::string_view row, int offset) {
    size_t start = static_cast<size_t>(offset);
    if (start >= row.size()) {
        return std::string();
    }
    size_t end = row.find(' ', start);
    return std::string(
        row.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

bool HuaeiParser::ParseObjectProps(const char* text, std::vector<_ObjectProp>& props) {
    props.clear();
    // With no separator anywhere the reply is not a property list and the call fails; with one,
    // lines lacking it are skipped and the call succeeds.
    if (!text || !std::strstr(text, kPropSeparator)) {
        return false;
    }
    const size_t separatorLength = std::strlen(kPropSeparator);
    ForEachLine(text, [&](std::string_view line) {
        // The split is at the first separator, so "Name : a : b" gives name "Name" and value "a :
        // b".
        size_t sep = line.find(kPropSeparator);
        if (sep == std::string_view::npos) {
            return;
        }
        _ObjectProp prop;
        prop.name = std::string(Trimmed(line.substr(0, sep)));
        prop.value = std::string(Trimmed(line.substr(sep + separatorLength)));
        props.push_back(std::move(prop));
    });
    return true;
}

bool HuaeiParser::GetIndexByPropName(const std::vector<_ObjectProp>& props, const std::string& name,
                                     unsigned int& index) {
    // Linear scan; with duplicate names the first one wins.
    for (size_t i = 0; i < props.size(); ++i) {
        if (props[i].name == name) {
            index = static_cast<unsigned int>(i);
            return true;
        }
    }
    return false;
}

bool HuaeiParser::GetObjProp(const std::vector<_ObjectProp>& props, const std::string& name,
                             std::string& value) {
    unsigned int index = 0;
    // value keeps its old content when the name is missing.
    if (!GetIndexByPropName(props, name, index)) {
        return false;
    }
    value = props[index].value;
    return true;
}

bool HuaeiParser::CheckandGetColumnInfo(const char* line, std::vector<ColumnInfo>& columns) {
    columns.clear();
    return line && ReadDashLine(line, columns);
}

bool HuaeiParser::GetValue(const char* text, int keyColumn, const std::string& keyValue, int wantedColumn,
                           std::string& value) {
    value.clear();
    if (!text) {
        return false;
    }
    Table t = ReadTable(text);
    // An unknown column, or a reply without a table, fails with value left empty.
    if (!ValidColumn(t, keyColumn) || !ValidColumn(t, wantedColumn)) {
        return false;
    }
    size_t keyStart = static_cast<size_t>(t.columns[keyColumn].start);
    for (const auto& row : t.rows) {
        // The key is matched at the key column's start and that column's width is not used; the
        // character after it must be a space or the row's end, so key "host1" does not match
        // "host10". The first matching row wins.
        if (keyStart > row.size() || row.compare(keyStart, keyValue.size(), keyValue) != 0) {
            continue;
        }
        size_t after = keyStart + keyValue.size();
        if (after < row.size() && row[after] != ' ') {
            continue;
        }
        value = CellValue(row, t.columns[wantedColumn]);
        return true;
    }
    return false;
}

bool HuaeiParser::GetValueList(const char* text, int column, std::vector<std::string>& values) {
    values.clear();
    if (!text) {
        return false;
    }
    Table t = ReadTable(text);
    if (!ValidColumn(t, column)) {
        // Unlike GetValue, an unknown column or a reply without a table succeeds with an empty
        // list; only null text fails.
        return true;
    }
    values.reserve(t.rows.size());
    for (const auto& row : t.rows) {
        values.push_back(CellValue(row, t.columns[column]));
    }
    return true;
}

bool HuaeiParser::GetClumns(const char* text, std::vector<std::vector<std::string>>& rows) {
    rows.clear();
    if (!text) {
        return false;
    }
    Table t = ReadTable(text);
    rows.reserve(t.rows.size());
    // Each row gets one cell per column; a reply without a table succeeds with no rows.
    for (const auto& row : t.rows) {
        std::vector<std::string> cells;
        cells.reserve(t.columns.size());
        for (const auto& c : t.columns) {
            cells.push_back(CellValue(row, c));
        }
        rows.push_back(std::move(cells));
    }
    return true;
}

// Spaces only, as in Trimmed.
void HuaeiParser::trimstring(std::string& text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text.clear();
        return;
    }
    size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
}

const char* HuaeiParser::GetResultStart(const char* text, const std::string& command) {
    if (!text) {
        return nullptr;
    }
    // The echo is looked for as '#' plus the command; without it the whole text is the result, and
    // an echo with no LF after it gives null.
    std::string echo = "#" + command;
    const char* at = std::strstr(text, echo.c_str());
    if (!at) {
        return text;
    }
    const char* lf = std::strchr(at, '\n');
    return lf ? lf + 1 : nullptr;
}

bool HuaeiParser::CheckSnapResults(unsigned int kind, const std::string& command, const char* text,
                                   std::vector<_HM_SnapParams>& snaps, int& successCount,
                                   std::string& error) {
    error.clear();
    if (!text) {
        return false;
    }
    // Only whether a start exists matters here: the success sentences below are searched for in
    // the whole text, echo included.
    if (!GetResultStart(text, command)) {
        error = std::string("CheckSnapResults") + "[ERROR - Unexpected cli result]" + text;
        return false;
    }
    // successCount is only added to, so the caller sets it first; an unknown kind fails at the
    // first snapshot, so an empty list succeeds whatever the kind.
    for (auto& snap : snaps) {
        char sentence[128];
        if (kind == HUAWEI_SNAP_KIND_LUN) {
            std::snprintf(sentence, sizeof sentence, "Create snapshot of LUN %u successfully.",
                          snap.sourceId);
        } else if (kind == HUAWEI_SNAP_KIND_FS) {
            std::snprintf(sentence, sizeof sentence, "Create snapshot of file system %u successfully.",
                          snap.sourceId);
        } else {
            error = "[CheckSnapResults ERROR - Unexpected Snap type]";
            return false;
        }
        // Each sentence ends with "successfully.", so LUN 1's sentence is not found inside LUN
        // 11's.
        if (std::strstr(text, sentence)) {
            snap.status = kSnapSuccess;
            ++successCount;
        } else {
            snap.status = kSnapCreationFailure;
        }
    }
    return true;
}

bool HuaeiParser::GetOlderDeletedLUN(const char* text, std::string& lunId, unsigned int& count) {
    lunId.clear();
    count = 0;
    if (!text) {
        return false;
    }
    Table t = ReadTable(text);
    // Fewer than two columns, a reply without a table included, succeeds with an empty id and a
    // count of zero.
    if (t.columns.size() < 2) {
        return true;
    }
    std::vector<CloneSecondaryName> secondaries;
    for (const auto& row : t.rows) {
        // Only the first word under each of the first two columns is taken, cut at a space rather
        // than by CellValue's rule.
        secondaries.push_back({WordAt(row, t.columns[0].start), WordAt(row, t.columns[1].start)});
    }
    const RetiredClones retired = FindRetiredClones(secondaries);
    count = retired.count;
    lunId = retired.oldestId;
    return true;
}
