// The environment, as the program reads it.
#pragma once

#include <string>

namespace platform {

// The variable's value; the empty string when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace platform
