/*
 * Quotes a command-line value that holds a blank or bar, and names what keeps a value off the
 * line: a control character or a double quote.
 */
#include "cli/HuaweiCliValues.h"

#include <algorithm>

std::string CliValue(const std::string& value) {
    return value.find_first_of(" |") == std::string::npos ? value : "\"" + value + "\"";
}

std::string CliValueProblem(const std::string& value) {
    if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return "a control character";
    }
    return value.find('"') == std::string::npos ? std::string() : "a double quote";
}
