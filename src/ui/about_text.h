// The seven lines shown by "О программе...".
#pragma once

#include <string>

std::string AboutText();
