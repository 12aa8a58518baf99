#pragma once

#include "user_notice.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace mezamerun::core {

// One kind of problem, named once beside the code that has it: where it
// comes from (a sound route, the output level, the wake timer) and what
// went wrong there. The words that go with it are not part of it.
struct ProblemKind {
    std::string_view source;
    std::string_view kind;
};

// The program's one channel for what goes wrong outside it. Every layer
// reports through it, from any thread:
// - problem(): a line for whoever reads the program's standard error, said
//   once per source and kind. The detail (milliseconds, paths, error texts)
//   is never part of the key, so a device that fails every second says so
//   once. A kind is news again once it works again, or once its whole source
//   does (a sound route that plays).
// - begin() and end(): what the user is told, in the notice, while a trouble
//   stands; told once when it begins, and again only after it has ended.
//   The details, which mean something to whoever reads standard error and
//   nothing to the user, are a line there when the trouble begins.
class TroubleChannel {
public:
    using Line = std::function<void(const std::string& line)>;

    explicit TroubleChannel(Line line = toStandardError(), UserNotice* notice = nullptr);

    void problem(ProblemKind kind, std::string_view detail);
    // This kind works again: only it is news again.
    void working(ProblemKind kind);
    // The whole source works again: each of its kinds is news again.
    void sourceWorking(std::string_view source);

    void begin(Trouble trouble, std::string_view details);
    void end(Trouble trouble);
    bool stands(Trouble trouble) const;

    // Each line on standard error, after the program's name.
    static Line toStandardError();

private:
    const Line line_;
    UserNotice* const notice_;

    mutable std::mutex mutex_;
    std::set<std::pair<std::string, std::string>, std::less<>> said_;
    std::set<Trouble> standing_;
};

} // namespace mezamerun::core
