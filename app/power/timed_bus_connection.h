#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mezamerun::power {

using BusClock = std::chrono::steady_clock;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// What came of one call on a bus.
struct BusAnswer {
    enum class Kind {
        Reply,     // `reply` holds it
        Error,     // the service, or the bus on its behalf, refused
        NoAnswer,  // nothing came in time; an answer coming later is dropped
        Lost,      // the connection is gone
        Abandoned, // the caller stopped waiting
    };
    Kind kind = Kind::Lost;
    MessagePtr reply;
    std::string errorName;
    std::string problem; // what went wrong, in words for a report
};

// Why something asked on a bus was not had. The kind says what may change it;
// the words, which carry deadlines and the services' own texts, are what is
// said.
enum class BusProblemKind {
    None,
    NoBus,     // the bus itself cannot be reached
    NoBusYet,  // no bus runs at the address yet: its socket is watched for
    Absent,    // no one owns the service's name
    Refused,   // the service answered with an error
    BadAnswer, // a reply that held not what was asked for
    NoAnswer,
    Lost,      // the connection ended
    Abandoned, // given up, as the program ends
    NoMemory,  // the call could not be made
};

struct BusProblem {
    BusProblemKind kind = BusProblemKind::None;
    std::string words;
};

// The kind of problem a call that came to nothing was.
BusProblemKind problemKind(const BusAnswer& answer);

// A private connection to a message bus on which every wait has a deadline.
// libdbus's own blocking calls, and Qt D-Bus's connecting, wait without end
// on a bus that took the connection and then fell silent; here every call is
// sent without waiting and its answer waited for until a deadline of our own.
// Used from one thread only.
class TimedBusConnection {
public:
    // Connects and greets the bus without waiting for its answer. Null, with
    // the reason in `problem`, when the bus cannot be reached. `wakeFd`, when
    // not -1, is a descriptor that becomes readable when a caller may want
    // to stop waiting: a call then looks at its `abandon` flag.
    static std::unique_ptr<TimedBusConnection> open(const std::string& address, std::string& problem,
                                                    int wakeFd = -1);
    ~TimedBusConnection();
    TimedBusConnection(const TimedBusConnection&) = delete;
    TimedBusConnection& operator=(const TimedBusConnection&) = delete;

    // Sends `message` and waits for its answer until `timeout` has passed or
    // `*abandon` (when given) becomes true. The thread sleeps meanwhile,
    // woken only by the bus, the wake descriptor or the deadline.
    BusAnswer call(DBusMessage* message, std::chrono::milliseconds timeout, const std::atomic<bool>* abandon);

    // Whether the bus itself has answered (its greeting, read while a call
    // waited): a service that gives no answer on a bus that did is one that
    // hangs, not the bus.
    bool busAnswered() const { return dbus_pending_call_get_completed(hello_); }

    // Asks the bus to say whenever `name` gains or loses its owner. Nothing
    // waits for the bus's answer: a match it refused only costs the news.
    void watchName(const std::string& name);
    // The names whose owner changed since the last look, read while a call
    // waited or by pump().
    std::vector<std::string> takeChangedNames();
    // Asks the bus for the signals that `sender` sends on `interface`, and
    // keeps them for takeSignals(), read as the owners' changes are.
    void keepSignals(const std::string& sender, const std::string& interface);
    std::vector<MessagePtr> takeSignals();
    bool hasNews() const { return !changedNames_.empty() || !signals_.empty(); }
    // Reads and handles whatever the bus has sent, without waiting.
    void pump();
    bool connected() const { return dbus_connection_get_is_connected(connection_); }
    // For poll(): readable when the bus has something for us.
    int fd() const;

private:
    TimedBusConnection(DBusConnection* connection, DBusPendingCall* hello, int wakeFd);
    static DBusHandlerResult filter(DBusConnection* connection, DBusMessage* message, void* self);
    static dbus_bool_t addWatch(DBusWatch* watch, void* self);
    static void removeWatch(DBusWatch* watch, void* self);
    // Waits until the bus can be read or written as libdbus needs, `wakeFd_`
    // (when `wake`) is readable, or `timeout` has passed. True when it was `wakeFd_`.
    bool waitForTraffic(std::chrono::milliseconds timeout, bool wake);
    void addMatch(const std::string& rule);

    DBusConnection* connection_;
    DBusPendingCall* hello_;
    const int wakeFd_;
    std::vector<DBusWatch*> watches_; // what libdbus waits on, as it says; empty if it could not say
    std::vector<std::string> changedNames_;
    std::vector<std::string> keptInterfaces_;
    std::vector<MessagePtr> signals_;
};

// One bus, connected at first use and again after its connection was given up.
class BusSlot {
public:
    // `name` names the bus in reports ("system bus"); an empty address means
    // there is none. Every connection watches `watched` names' owners, and
    // is given `wakeFd` (see TimedBusConnection::open).
    BusSlot(std::string address, std::string name, std::vector<std::string> watched = {}, int wakeFd = -1);
    ~BusSlot();
    BusSlot(const BusSlot&) = delete;
    BusSlot& operator=(const BusSlot&) = delete;

    // The connection, opened when there is none; null with the reason when the bus cannot be reached.
    TimedBusConnection* connection(std::string& problem);
    // Closes the connection: what a service holds for it alone ends with it,
    // and answers still on their way are never read.
    void drop() { connection_.reset(); }
    const std::string& name() const { return name_; }
    // The connection as it is, never opened here.
    TimedBusConnection* current() const { return connection_.get(); }
    // Counts the connections opened: what a service holds for one ends with it.
    std::uint64_t generation() const { return generation_; }

    // While no bus runs at a `unix:path=` address (its socket is not there,
    // as on a machine whose bus has not started), its folder is watched
    // instead of the bus being tried again by the clock: a descriptor that
    // becomes readable when a file appears there, else -1.
    int socketWatch() const { return socketWatch_; }
    // A bus makes its socket a moment before it takes connections: one that
    // refused within two seconds of its socket appearing is tried again at
    // retryAt(), still as a bus to come, not left to the clock's slow tries.
    bool awaitsSocket() const { return socketWatch_ >= 0 || retryAt_.has_value(); }
    std::optional<BusClock::time_point> retryAt() const { return retryAt_; }
    // Reads the watch: true once the socket is there, and the watch ends;
    // true also once retryAt() has come. Either way: try the bus now.
    bool socketAppeared();

private:
    void watchForSocket();
    void endSocketWatch();

    std::string address_;
    std::string name_;
    std::vector<std::string> watched_;
    int wakeFd_;
    std::unique_ptr<TimedBusConnection> connection_;
    std::uint64_t generation_ = 0;
    int socketWatch_ = -1;
    std::optional<BusClock::time_point> appearedAt_;
    std::optional<BusClock::time_point> retryAt_;
};

} // namespace mezamerun::power
