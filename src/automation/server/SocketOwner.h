// Who owns the client end of a loopback TCP connection. The kernel's socket tables (/proc/net/tcp and
// tcp6) list every TCP socket of the machine with the uid of its owner; the client's socket is the row
// whose local address is the connection's peer and whose remote address is the connection's own. A
// dual-stack client appears in tcp6 with its IPv4 address mapped. Plain POSIX, no Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace zorvat {

// The uid of the row of `table` (the text of /proc/net/tcp or tcp6) whose local and remote addresses
// are `local` and `remote`, written as the table writes them ("0100007F:13C5"); nullopt when no row has
// them.
std::optional<uid_t> FindSocketOwner(std::string_view table, std::string_view local, std::string_view remote);

// The owner of the other end of the accepted IPv4 connection `fd`. Nullopt, with the reason in `why`, when
// the addresses cannot be read or no table lists the client's socket (it may be gone already).
std::optional<uid_t> ConnectedClientOwner(int fd, std::string& why);

} // namespace zorvat
