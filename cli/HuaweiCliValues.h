// Values from the host or the array placed into a CLI command line. The array's command line takes a
// value holding a blank or "|" between double quotes, as administrators type it; a value holding a
// double quote or a control character cannot be sent at all (a line end would run a second command).
#pragma once

#include <string>

// The value as a command line takes it: quoted when it holds a blank or "|".
std::string CliValue(const std::string& value);

// Why the value cannot go into a command line ("a double quote", "a control character"); empty
// when it can.
std::string CliValueProblem(const std::string& value);
