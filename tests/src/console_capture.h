// What the game wrote to the console during the running test: the text is
// captured through the console's write tap and emptied as each test starts.
#pragma once
#include <string>

const std::string &console_captured();
