#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mezamerun::sound {

// The calls taken from one library: all of them, or why not.
template <typename Calls>
class LibraryCalls {
public:
    LibraryCalls(std::optional<Calls> calls, std::string failure)
        : calls_(std::move(calls)), failure_(std::move(failure))
    {
    }

    // The calls, or nullptr with why not in `whyNot`.
    const Calls* get(std::string* whyNot) const
    {
        if (!calls_ && whyNot)
            *whyNot = failure_;
        return calls_ ? &*calls_ : nullptr;
    }

private:
    std::optional<Calls> calls_;
    std::string failure_;
};

// A shared library opened while the program runs rather than when it starts,
// so that a program that may never need it does not load it, and a machine
// without it still starts. It is never closed: the calls taken from it stay
// valid until the program ends.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname);

    // Points `call` at the library's function `name`, or at nothing when the
    // library or the function is missing.
    template <typename Function>
    void take(Function*& call, const char* name)
    {
        call = reinterpret_cast<Function*>(address(name));
    }

    // Empty while the library and every call taken are there; otherwise what
    // is missing, in words.
    const std::string& failure() const { return failure_; }

    // The calls taken, when none was missing.
    template <typename Calls>
    LibraryCalls<Calls> result(const Calls& calls) const
    {
        if (!failure_.empty())
            return {std::nullopt, failure_};
        return {calls, {}};
    }

private:
    void* address(const char* name);

    void* handle_ = nullptr;
    std::string failure_;
};

} // namespace mezamerun::sound
