// The start at logon of the running program.
#pragma once

namespace zarvo {

// Registers the running program itself, wherever it lies, so that the entry never names a
// program that does not exist, to start at logon in the current working directory, where
// user.ini is. False when the entry could not be written.
bool RegisterAtLogon();

}  // namespace zarvo
