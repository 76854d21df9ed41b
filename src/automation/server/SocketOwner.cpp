/*
 * Finds which user owns the client end of an accepted loopback IPv4 connection by looking that
 * socket up in the kernel's TCP tables. ConnectedClientOwner reads both addresses of the
 * descriptor and writes them in the tables' hexadecimal notation, with the client as the row's
 * local address and the server end as its remote. It tries that pair as plain IPv4 in
 * /proc/net/tcp, then IPv4-mapped in tcp6. FindSocketOwner scans one table's text row by row. The
 * first table that yields a uid wins; otherwise the reason goes into the caller's string.
 */
#include "automation/server/SocketOwner.h"

#include "platform/TextUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace zorvat {

namespace {

// Splits on runs of spaces and tabs, so leading, trailing and repeated blanks make no empty
// fields, and a row padded at its start still has its slot number as field 0.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// The table's notation: each 32-bit word of the address as the machine holds it, in hexadecimal, then
// the port.
std::string TableAddress(const void* address, std::size_t bytes, std::uint16_t port) {
    std::string text;
    char word[16];
    for (std::size_t k = 0; k < bytes; k += 4) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, static_cast<const char*>(address) + k, 4);
        std::snprintf(word, sizeof word, "%08X", raw);
        text += word;
    }
    std::snprintf(word, sizeof word, ":%04X", port);
    return text + word;
}

std::string MappedTableAddress(const sockaddr_in& a) {
    in6_addr mapped{};
    // Builds ::ffff:a.b.c.d, the form tcp6 shows for an IPv4 peer of a dual-stack socket: ten zero
    // bytes, two 0xff bytes, then the four IPv4 bytes.
    mapped.s6_addr[10] = 0xff;
    mapped.s6_addr[11] = 0xff;
    std::memcpy(&mapped.s6_addr[12], &a.sin_addr, 4);
    return TableAddress(&mapped, sizeof mapped, ntohs(a.sin_port));
}

std::optional<std::string> ReadTable(const char* path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Endpoint(const sockaddr_in& a) {
    char host[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}

} // namespace

std::optional<uid_t> FindSocketOwner(std::string_view table, std::string_view local,
                                     std::string_view remote) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    constexpr std::size_t kLocal = 1, kRemote = 2, kUid = 7;
    std::size_t pos = 0;
    while (pos < table.size()) {
        const std::size_t end = std::min(table.find('\n', pos), table.size());
        const std::vector<std::string_view> f = Fields(table.substr(pos, end - pos));
        pos = end + 1;
        // Rows with fewer than eight fields, such as an empty last line, and rows whose addresses
        // differ are skipped.
        if (f.size() <= kUid || !SameText(f[kLocal], local) || !SameText(f[kRemote], remote))
            continue;
        std::uint64_t uid = 0;
        const auto [last, ec] = std::from_chars(f[kUid].data(), f[kUid].data() + f[kUid].size(), uid);
        // The first matching row decides: a uid field that is not wholly decimal digits, or is too
        // large for uid_t, gives nullopt instead of trying later rows.
        if (ec != std::errc() || last != f[kUid].data() + f[kUid].size() || uid > static_cast<uid_t>(-1))
            return std::nullopt;
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> ConnectedClientOwner(int fd, std::string& why) {
    sockaddr_in own{}, peer{};
    socklen_t ownSize = sizeof own, peerSize = sizeof peer;
    // getsockname gives the server's own end, getpeername the client's end.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        why = std::string("the connection's addresses cannot be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    // IPv6 ends are not handled; they give nullopt with this reason.
    if (own.sin_family != AF_INET || peer.sin_family != AF_INET) {
        why = "the connection is not an IPv4 one";
        return std::nullopt;
    }
    // The client's row: its own address is our peer, its remote address is us.
    const auto v4 = ReadTable("/proc/net/tcp");
    if (v4) {
        if (auto uid = FindSocketOwner(*v4, TableAddress(&peer.sin_addr, 4, ntohs(peer.sin_port)),
                                       TableAddress(&own.sin_addr, 4, ntohs(own.sin_port))))
            return uid;
    }
    // Reached when tcp is unreadable or lacks the row, which is the case for a client whose socket
    // is dual-stack.
    const auto v6 = ReadTable("/proc/net/tcp6");
    if (v6) {
        if (auto uid = FindSocketOwner(*v6, MappedTableAddress(peer), MappedTableAddress(own)))
            return uid;
    }
    // Tells apart "no table could be read" from "the tables were read but none lists the client".
    why = !v4 && !v6 ? "the kernel's socket tables /proc/net/tcp and tcp6 cannot be read"
                     : "no socket of the kernel's tables is the client end of " + Endpoint(peer) + " -> " +
                           Endpoint(own);
    return std::nullopt;
}

} // namespace zorvat
