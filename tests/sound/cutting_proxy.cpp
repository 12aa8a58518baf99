#include "cutting_proxy.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mezamerun::sound::test {
namespace {

// The server's native protocol frames every packet with a descriptor of five
// big-endian words: the length of what follows, the channel (all ones for a
// command), two words of offset and the flags. A command's body starts with
// its number, tagged 'L'.
constexpr std::size_t kDescriptorSize = 20;
constexpr std::uint32_t kCommandChannel = 0xFFFFFFFFu;
constexpr std::uint32_t kSetSinkVolume = 36;
constexpr std::uint32_t kSetSinkMute = 39;

std::uint32_t bigEndianWord(const std::string& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word = (word << 8) | static_cast<unsigned char>(bytes[at + i]);
    return word;
}

bool setsALevel(const std::string& packet)
{
    if (bigEndianWord(packet, 4) != kCommandChannel || packet.size() < kDescriptorSize + 5 ||
        packet[kDescriptorSize] != 'L')
        return false;
    const std::uint32_t command = bigEndianWord(packet, kDescriptorSize + 1);
    return command == kSetSinkVolume || command == kSetSinkMute;
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::strncpy(address.sun_path, bytes.constData(), sizeof address.sun_path - 1);
    return address;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// One client and its connection to the server.
struct Link {
    int client = -1;
    int server = -1;
    std::string fromClient; // the start of a packet not whole yet

    void close()
    {
        ::close(client);
        ::close(server);
        client = server = -1;
    }
};

} // namespace

CuttingProxy::CuttingProxy(const QString& directory, const QString& serverSocket)
    : directory_(directory), serverSocket_(serverSocket)
{
    QDir().mkpath(directory_);
    QFile config(clientConfig());
    if (!config.open(QIODevice::WriteOnly) || config.write("enable-shm = no\n") < 0) {
        problem_ = QStringLiteral("the proxy's client configuration cannot be written: ") + config.errorString();
        return;
    }
    config.close();
    const sockaddr_un address = addressOf(socket());
    QFile::remove(socket()); // left by an earlier proxy in this directory
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (listener_ < 0 || wake_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
        problem_ = QStringLiteral("the proxy cannot listen at %1: %2").arg(socket(), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    thread_ = std::thread([this] { run(); });
}

CuttingProxy::~CuttingProxy()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    ::close(listener_);
    ::close(wake_);
    QFile::remove(socket());
}

void CuttingProxy::run()
{
    std::vector<Link> links;
    for (;;) {
        std::vector<pollfd> watched{{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Link& link : links) {
            watched.push_back({link.client, POLLIN, 0});
            watched.push_back({link.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents != 0)
            break;
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& link = links[i];
            const short fromClient = watched[2 + 2 * i].revents;
            const short fromServer = watched[3 + 2 * i].revents;
            char chunk[16384];
            bool open = true;
            if (fromServer != 0) {
                const ssize_t got = ::read(link.server, chunk, sizeof chunk);
                open = got > 0 && writeAll(link.client, chunk, static_cast<std::size_t>(got));
            }
            if (open && fromClient != 0) {
                const ssize_t got = ::read(link.client, chunk, sizeof chunk);
                open = got > 0;
                if (open)
                    link.fromClient.append(chunk, static_cast<std::size_t>(got));
                // Whole packets only, so that a cut falls between two.
                while (open && link.fromClient.size() >= kDescriptorSize) {
                    const std::size_t size = kDescriptorSize + bigEndianWord(link.fromClient, 0);
                    if (link.fromClient.size() < size)
                        break;
                    const std::string packet = link.fromClient.substr(0, size);
                    link.fromClient.erase(0, size);
                    if (setsALevel(packet) && armed_.exchange(false)) {
                        ++cuts_;
                        open = false;
                    } else {
                        open = writeAll(link.server, packet.data(), packet.size());
                    }
                }
            }
            if (!open)
                link.close();
        }
        std::erase_if(links, [](const Link& link) { return link.client < 0; });
        if (watched[1].revents & POLLIN) {
            Link link;
            link.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            link.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un server = addressOf(serverSocket_);
            if (link.client >= 0 && link.server >= 0 &&
                ::connect(link.server, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
                links.push_back(std::move(link));
                ++connections_;
            } else {
                link.close();
            }
        }
    }
    for (Link& link : links)
        link.close();
}

} // namespace mezamerun::sound::test
