// The seven lines shown by "О программе...".
#pragma once

#include "base/text.h"

Text AboutText();
